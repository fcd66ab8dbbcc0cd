/*
 * Counts references and deletes an object when its last one goes, provided it was made with this
 * class's operator new. That operator enrols each block with GC and operator delete strikes it
 * off, which is how Release tells heap objects from stack or member ones.
 */
#include "fwk/IGarbageCollectable.h"

#include "fwk/GC.h"
#include "fwk/cTracepoint.h"

#include <new>

namespace fwk {

int IGarbageCollectable::AddRef() { return ++m_refCount; }

int IGarbageCollectable::Release() {
    if (m_refCount <= 0) {
        cTracepoint::Call("FWK", "001", 1, "Release of an object without references", "", __FILE__, __LINE__);
        return 0;
    }
    // Kept in a local because m_refCount no longer exists after the delete below.
    const int count = --m_refCount;
    if (count == 0) {
        // The cast to void* gives the start of the complete object, the address that was enrolled,
        // even if this base lies at an offset within it.
        if (GC::Contains(dynamic_cast<void*>(this))) {
            delete this;
        } else {
            // A stack or member object: its scope ends it.
            cTracepoint::Call("FWK", "002", 1, "last Release of an object not made with new", "", __FILE__,
                              __LINE__);
        }
    }
    return count;
}

int IGarbageCollectable::GetRefCount() const { return m_refCount; }

int IGarbageCollectable::GetInitialRefCount() const { return 1; }

void* IGarbageCollectable::operator new(std::size_t size) {
    void* block = ::operator new(size);
    GC::Add(block);
    return block;
}

void IGarbageCollectable::operator delete(void* block) {
    GC::Remove(block);
    ::operator delete(block);
}

} // namespace fwk
