// What reading a frame makes on the heap, counted by this program's own operator new:
// every allocation of the framework and the standard library passes through it.
#include "fwk/cData.h"
#include "fwk/cMsg.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_data.h"
#include "fwk/s_list_iserialize.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Bytes held through operator new, and the most held since the count began.
std::atomic<bool> g_counting{false};
std::atomic<long long> g_held{0};
std::atomic<long long> g_peak{0};

void* Allocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr && g_counting) {
        const long long held = g_held += static_cast<long long>(malloc_usable_size(block));
        long long peak = g_peak;
        while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
        }
    }
    return block;
}

void Free(void* block) {
    if (block != nullptr && g_counting) {
        g_held -= static_cast<long long>(malloc_usable_size(block));
    }
    std::free(block);
}

// The most the heap held beyond its start while `read` ran.
template <typename Read> long long PeakOf(Read read) {
    g_held = 0;
    g_peak = 0;
    g_counting = true;
    read();
    g_counting = false;
    return g_peak;
}

} // namespace

void* operator new(std::size_t size) {
    void* block = Allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* block) noexcept {
    Free(block);
}
void operator delete[](void* block) noexcept {
    Free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Free(block);
}

namespace {

// Objects nested as deep as one frame may nest them (31 lists, each holding the next,
// the innermost an s_data of most of the frame's bytes) are read in place: the frame
// makes on the heap no more than its budget, not a copy of its bytes at every level.
TEST(NestedFrame, MakesOnTheHeapNoMoreThanItsBudget) {
    constexpr int kLists = 31;
    constexpr std::size_t kBytes = 1024 * 1024;
    fwk::ISerialize* object = new fwk::s_data(fwk::cData(std::string(kBytes, 'x')));
    for (int i = 0; i < kLists; ++i) {
        auto* list = new fwk::s_list_iserialize();
        list->push_back(object);
        object = list;
    }
    fwk::cMsg sent("TEST::NESTED");
    sent.AssignObject(object);
    fwk::cSerializeBuffer frame;
    ASSERT_TRUE(sent.Serialize(frame));

    fwk::cMsg read;
    bool readWhole = false;
    const long long peak = PeakOf([&] { readWhole = read.Deserialize(frame); });
    ASSERT_TRUE(readWhole);
    const fwk::ISerialize* inner = read.GetObject();
    for (int i = 0; i < kLists && inner != nullptr; ++i) {
        const auto* list = dynamic_cast<const fwk::s_list_iserialize*>(inner);
        inner = list != nullptr ? list->front() : nullptr;
    }
    const auto* data = dynamic_cast<const fwk::s_data*>(inner);
    ASSERT_NE(data, nullptr) << "the innermost object is read";
    EXPECT_EQ(data->GetData().Size(), kBytes);
    EXPECT_LE(static_cast<std::size_t>(peak),
              fwk::cReadBudget::kFloorBytes + fwk::cReadBudget::kBytesPerByte * frame.Size());
}
} // namespace
