#include "fwk/GC.h"

#include <unordered_set>

namespace fwk {

namespace {
std::unordered_set<const void*>& Enrolled() {
    // Never destroyed: objects may be released while other static objects end.
    static auto* enrolled = new std::unordered_set<const void*>();
    return *enrolled;
}
} // namespace

void GC::Add(void* block) { Enrolled().insert(block); }
void GC::Remove(void* block) { Enrolled().erase(block); }
bool GC::Contains(const void* block) { return Enrolled().count(block) != 0; }
std::size_t GC::Count() { return Enrolled().size(); }

} // namespace fwk
