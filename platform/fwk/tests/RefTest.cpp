// A holder's reference on a reference-counted object.
#include "fwk/cRef.h"
#include "fwk/s_string.h"

#include <gtest/gtest.h>

namespace {

TEST(Ref, HoldsOneReferenceUntilReplacedOrEnded) {
    auto* first = new fwk::s_string("first");
    auto* second = new fwk::s_string("second");
    {
        fwk::cRef<fwk::s_string> held;
        held.Set(first);
        EXPECT_EQ(first->GetRefCount(), 2);
        // Setting the same object again keeps exactly one reference of the holder.
        held.Set(first);
        EXPECT_EQ(first->GetRefCount(), 2);
        held.Set(second);
        EXPECT_EQ(first->GetRefCount(), 1);
        EXPECT_EQ(second->GetRefCount(), 2);
        EXPECT_EQ(held->str(), "second");
    }
    EXPECT_EQ(second->GetRefCount(), 1);
    first->Release();
    second->Release();
}

TEST(Ref, KeepsALentObjectAliveAfterItsMakerLetsGo) {
    fwk::cRef<fwk::s_string> held;
    auto* lent = new fwk::s_string("lent");
    held.Set(lent);
    lent->Release();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->str(), "lent");
    held.Reset();
    EXPECT_FALSE(held);
}

} // namespace
