#pragma once

#include <cstddef>

namespace fwk {

// The garbage collector's register: every object made with the class operator new
// of IGarbageCollectable is enrolled from allocation until it is freed. Release()
// only ever deletes enrolled objects, so an object on the stack or held as a member
// can be reference counted without being freed by mistake. Single-threaded, like
// every process of the box.
class GC {
public:
    static void Add(void* block);
    static void Remove(void* block);
    static bool Contains(const void* block);
    // Number of enrolled objects; tests use it to find leaks.
    static std::size_t Count();
};

} // namespace fwk
