#pragma once

#include <cstddef>

namespace fwk {

// Reference counting, with one ownership rule for the whole box:
//
// 1. An object made with `new` starts with one reference, held by whoever made it.
//    AddRef() takes one more, Release() gives one back, and the last Release()
//    deletes the object. Objects on the stack or held as members are never deleted
//    by Release(): their scope ends them.
// 2. Calls that take a reference: the caller hands over the reference it holds and
//    must not release it afterwards. These are cMsg::AssignObject,
//    cMsg::AssignSecurityContext, s_list_iserialize::push_back, and any setter
//    whose comment says it takes the object.
// 3. Every other call borrows. A pointer obtained from a getter (cMsg::GetObject,
//    cMsg::GetSecurityContext, list iteration, ...) stays valid while its holder
//    lives; a receiver that keeps the object calls AddRef() and later Release().
//    In particular a client that hands an answer's payload to its owner does not
//    release it: the message that carries it does, when it is destroyed.
// 4. A message owns its payload and security context, a list owns its elements.
//    Sending borrows the message: Send() and SendSync() serialise it and leave
//    the payload in the message whether or not the send succeeded. A caller that
//    wants to keep the payload of a failed send takes it back with
//    cMsg::DetachObject(), which hands the message's reference to the caller.
class IGarbageCollectable {
public:
    virtual ~IGarbageCollectable() = default;

    virtual int AddRef();
    virtual int Release();
    virtual int GetRefCount() const;
    virtual int GetInitialRefCount() const;

    // Class allocation: every object made with new is enrolled with GC.
    static void* operator new(std::size_t size);
    static void operator delete(void* block);

protected:
    IGarbageCollectable() = default;
    // A copy is a new object with a reference count of its own.
    IGarbageCollectable(const IGarbageCollectable&) {}
    IGarbageCollectable& operator=(const IGarbageCollectable&) { return *this; }

private:
    int m_refCount = 1;
};

} // namespace fwk
