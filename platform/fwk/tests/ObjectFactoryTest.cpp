// Registration by type name, the type-tagged byte form, the owning object list and
// the ownership rule of the garbage collector.
#include "fwk/GC.h"
#include "fwk/RegisterObject.h"
#include "fwk/cObjectFactory.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_list_string.h"
#include "fwk/s_string.h"
#include "fwktest/Bytes.h"

#include <gtest/gtest.h>

namespace {

// Exercises making framework objects from a type name, turning them into bytes and back, and
// freeing them by reference count. Both suites share one fixture, which compares the collector's
// count of enrolled objects before and after the test body, so a lost reference fails a test whose
// own expectations hold. Input bytes come either from serializing a known object or from the small
// helpers that lay out name, length and body by hand. An object returned by the factory is
// released by the test, while an object pushed into an s_list_iserialize is released by that list.
class LeakCheck : public testing::Test {
protected:
    // Runs after the locals of the test body are gone, so lists on the stack have already let go
    // of their elements when the count is compared.
    void TearDown() override { EXPECT_EQ(fwk::GC::Count(), m_before) << "objects left enrolled"; }
    // Taken when the fixture is constructed, before the body makes anything. Comparing against
    // this rather than zero tolerates objects that were enrolled earlier in the process.
    std::size_t m_before = fwk::GC::Count();
};

using ObjectFactory = LeakCheck;
using Ownership = LeakCheck;

TEST_F(ObjectFactory, CreatesRegisteredTypesByName) {
    for (const char* name : {"s_string", "s_bool", "s_data", "s_uuid", "s_socket_addr", "cTime", "s_list_string",
                             "s_list_iserialize", "s_map_string_string", "s_uint16"}) {
        fwk::ISerialize* object = fwk::cObjectFactory::CreateObject(name);
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->TypeName(), name);
        EXPECT_TRUE(fwk::GC::Contains(object));
        // The factory hands over the object's first reference, so this release ends it; without it
        // the fixture would count one object too many per name.
        object->Release();
    }
    EXPECT_EQ(fwk::cObjectFactory::CreateObject("no-such-type"), nullptr);
}

// The second registration returns false and must not replace the first. Had it replaced it,
// CreateObject would return null here, and the registry would go on pointing at a local that ends
// with this test.
TEST_F(ObjectFactory, FirstRegistrationOfANameStays) {
    struct Other : fwk::IRegisterObject {
        fwk::ISerialize* CreateObject() override { return nullptr; }
    } other;
    EXPECT_FALSE(fwk::cObjectFactory::RegisterObject("s_string", &other));
    fwk::ISerialize* object = fwk::cObjectFactory::CreateObject("s_string");
    ASSERT_NE(object, nullptr);
    object->Release();
}

TEST_F(ObjectFactory, TypeTaggedRoundTrip) {
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(fwk::cObjectFactory::Serialize(fwk::s_string("hello"), buffer));
    fwk::ISerialize* object = fwk::cObjectFactory::Deserialize(buffer);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->TypeName(), "s_string");
    EXPECT_EQ(object->ToString(""), "hello");
    // The factory's ToString gives the type name of the object, unlike the object's own ToString
    // just above, which gives its value.
    EXPECT_EQ(fwk::cObjectFactory::ToString(object, ""), "s_string");
    object->Release();
}

// The tagged form by hand: the type name, the length of the body, the body.
fwk::cSerializeBuffer Tagged(const std::string& typeName, const fwk::cSerializeBuffer& body) {
    fwk::cSerializeBuffer tagged;
    fwk::s_string(typeName).Serialize(tagged);
    tagged.WriteInt(static_cast<std::uint32_t>(body.Size()));
    tagged.Write(body.Data(), body.Size());
    return tagged;
}

// Builds the expected bytes from the inside out and compares them with the factory's output. The
// string body takes 8 bytes (2 version, 4 length, 2 text), its tagged form 14 + 4 + 8 = 26, the
// list body 6 + 26 = 32 and the outer tagged form 23 + 4 + 32 = 59. With the leading "x" the
// buffer holds 60 bytes. A length that also counted bytes ahead of its own body would differ here.
TEST_F(ObjectFactory, EachNestedObjectCarriesTheLengthOfItsOwnBytes) {
    auto* list = new fwk::s_list_iserialize();
    list->push_back(new fwk::s_string("ab"));
    fwk::cSerializeBuffer buffer;
    buffer.Write("x", 1); // what the buffer held before stays ahead
    ASSERT_TRUE(fwk::cObjectFactory::Serialize(*list, buffer));
    // Releasing the list releases the string in it as well; the bytes in the buffer do not depend
    // on either object.
    list->Release();

    fwk::cSerializeBuffer inner;
    fwk::s_string("ab").Serialize(inner);
    fwk::cSerializeBuffer body;
    // An object list starts with a 16-bit version and a 32-bit element count, followed by the
    // tagged elements.
    body.WriteInt(static_cast<std::uint16_t>(1));
    body.WriteInt(static_cast<std::uint32_t>(1));
    const fwk::cSerializeBuffer tagged = Tagged("s_string", inner);
    body.Write(tagged.Data(), tagged.Size());
    fwk::cSerializeBuffer expected;
    expected.Write("x", 1);
    const fwk::cSerializeBuffer outer = Tagged("s_list_iserialize", body);
    expected.Write(outer.Data(), outer.Size());
    EXPECT_EQ(fwktest::Hex(buffer), fwktest::Hex(expected));
}

// The failure comes from the second element, after the list header, the first string and the four
// bytes of "half" may have been written. A full rollback must therefore undo more than the failing
// element's own output, and must still keep the "x" that was there first.
TEST_F(ObjectFactory, AnObjectThatCannotBeWrittenLeavesTheBufferAsItWas) {
    struct Unwritable : fwk::ISerialize {
        int Version() const override { return 1; }
        std::string TypeName() const override { return "s_string"; }
        bool Serialize(fwk::cSerializeBuffer& buffer) const override {
            buffer.Write("half", 4);
            return false;
        }
        bool Deserialize(fwk::cSerializeBuffer& /*buffer*/) override { return false; }
        std::string ToString(const std::string& /*format*/) const override { return ""; }
    };
    auto* list = new fwk::s_list_iserialize();
    list->push_back(new fwk::s_string("ab"));
    // The list owns this object too, so it has to be made with new although its class is local to
    // the test.
    list->push_back(new Unwritable);
    fwk::cSerializeBuffer buffer;
    buffer.Write("x", 1);
    EXPECT_FALSE(fwk::cObjectFactory::Serialize(*list, buffer));
    list->Release();
    // 78 is the hexadecimal form of the "x" written before the failed call.
    EXPECT_EQ(fwktest::Hex(buffer), "78");
}

TEST_F(ObjectFactory, UnknownTypeIsSkippedAsAWhole) {
    fwk::cSerializeBuffer buffer;
    fwk::s_string("no-such-type").Serialize(buffer);
    // The length lets a reader step over a body it cannot interpret: here 2 bytes are passed, so
    // the second call starts exactly at the tag of "next".
    buffer.WriteInt(static_cast<std::uint32_t>(2));
    buffer.Write("\x01\x02", 2);
    fwk::cObjectFactory::Serialize(fwk::s_string("next"), buffer);

    EXPECT_EQ(fwk::cObjectFactory::Deserialize(buffer), nullptr);
    fwk::ISerialize* next = fwk::cObjectFactory::Deserialize(buffer);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->ToString(""), "next");
    next->Release();
}

// The 8 tagged bytes are a 2-byte version, a 4-byte length of 5 and the text "ab". The following
// "cde" would complete a five-letter string, so a reader bounded by the whole buffer instead of
// the tag would succeed wrongly. The refused read still ends at the tag's border, leaving those 3
// bytes for the next object.
TEST_F(ObjectFactory, ObjectNeverReadsPastItsTaggedLength) {
    // An s_string whose length says 5 inside a tag that gives it only 8 bytes.
    fwk::cSerializeBuffer buffer;
    fwk::s_string("s_string").Serialize(buffer);
    buffer.WriteInt(static_cast<std::uint32_t>(8));
    buffer.Write("\x01\x00\x05\x00\x00\x00" "ab", 8);
    buffer.Write("cde", 3);
    EXPECT_EQ(fwk::cObjectFactory::Deserialize(buffer), nullptr);
    EXPECT_EQ(buffer.Remaining(), 3u);
}

TEST_F(ObjectFactory, TruncatedTagGivesNothing) {
    fwk::cSerializeBuffer whole;
    fwk::cObjectFactory::Serialize(fwk::s_string("hello"), whole);
    // Tries each proper prefix, from no bytes to one byte short, so the cut falls in the name, the
    // length and the body in turn. For "hello" the whole form is 14 + 4 + 11 = 29 bytes, giving
    // prefixes of 0 to 28.
    for (std::size_t size = 0; size < whole.Size(); ++size) {
        fwk::cSerializeBuffer truncated(whole.Data(), size);
        EXPECT_EQ(fwk::cObjectFactory::Deserialize(truncated), nullptr) << size;
    }
}

// Lists nested `depth` deep, each holding the next; the innermost is empty.
fwk::cSerializeBuffer NestedLists(int depth) {
    // Starts at depth 1, so the loop wraps depth - 1 times: a depth of 32 means 31 wraps around
    // the empty list.
    fwk::s_list_iserialize* inner = new fwk::s_list_iserialize();
    for (int i = 1; i < depth; ++i) {
        auto* outer = new fwk::s_list_iserialize();
        // The outer list takes over the reference to the inner one. Releasing the outermost list
        // at the end therefore frees the whole chain.
        outer->push_back(inner);
        inner = outer;
    }
    fwk::cSerializeBuffer buffer;
    fwk::cObjectFactory::Serialize(*inner, buffer);
    inner->Release();
    return buffer;
}

// A depth of 32 is accepted and 33 is refused, which fixes the limit from both sides. The refused
// object is still consumed as a whole, so nothing remains in its buffer.
TEST_F(ObjectFactory, NestingFromBytesIsBounded) {
    fwk::cSerializeBuffer allowed = NestedLists(32);
    fwk::ISerialize* object = fwk::cObjectFactory::Deserialize(allowed);
    ASSERT_NE(object, nullptr);
    object->Release();

    fwk::cSerializeBuffer tooDeep = NestedLists(33);
    EXPECT_EQ(fwk::cObjectFactory::Deserialize(tooDeep), nullptr);
    EXPECT_EQ(tooDeep.Remaining(), 0u);
    // The refusal leaves no nesting behind: the next object reads normally.
    fwk::cSerializeBuffer again = NestedLists(32);
    object = fwk::cObjectFactory::Deserialize(again);
    ASSERT_NE(object, nullptr);
    object->Release();
}

// A tagged string list whose count says 65535 and whose one byte left reads as no
// element: the reproducer of the amplification, 27 bytes.
void WriteEmptyListWithLargeCount(fwk::cSerializeBuffer& buffer) {
    // The body is a 4-byte header, a 16-bit count of FF FF and a single byte of content. The tag's
    // length is the true 7 bytes, so the outer framing is valid and the count alone is false.
    const fwk::cSerializeBuffer body = fwktest::FromHex("01 00 01 00 FF FF 00");
    fwk::s_string(fwk::s_list_string::sTypeName()).Serialize(buffer);
    buffer.WriteInt(static_cast<std::uint32_t>(body.Size()));
    buffer.Write(body.Data(), body.Size());
}

TEST_F(ObjectFactory, ListsOfLargeCountsReadOnlyWhatTheirBytesHold) {
    constexpr std::uint32_t kLists = 16;
    // This is the list's own form without a type tag, version then count, because it is read
    // through the list's Deserialize and not through the factory.
    fwk::cSerializeBuffer buffer = fwktest::FromHex("01 00");
    buffer.WriteInt(kLists);
    for (std::uint32_t i = 0; i < kLists; ++i) {
        WriteEmptyListWithLargeCount(buffer);
    }
    fwk::s_list_iserialize lists;
    ASSERT_TRUE(lists.Deserialize(buffer));
    ASSERT_EQ(lists.size(), kLists);
    for (const fwk::ISerialize* list : lists) {
        // The cast relies on the buffer naming s_list_string in each tag. A size of 0 shows that
        // the announced 65535 elements were not kept as empty strings.
        EXPECT_EQ(static_cast<const fwk::s_list_string*>(list)->size(), 0u);
    }
}

// An object list of `count` string lists, each of `elements` empty strings.
fwk::cSerializeBuffer ListsOfEmptyStrings(std::uint32_t count, std::size_t elements) {
    fwk::s_list_string strings;
    strings.resize(elements);
    fwk::s_list_iserialize lists;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each pass makes a separate copy that the object list then owns. The element count passed
        // in must fit the string list's 16-bit count, as 65000 does.
        lists.push_back(new fwk::s_list_string(strings));
    }
    fwk::cSerializeBuffer buffer;
    lists.Serialize(buffer);
    return buffer;
}

// A payload whose few bytes make a large object.
class cBulky : public fwk::ISerialize {
public:
    static std::string sTypeName() { return "cBulky"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override { return SerializeVersion(buffer); }
    bool Deserialize(fwk::cSerializeBuffer& buffer) override { return IsVersion(DeserializeVersion(buffer), 1); }
    std::string ToString(const std::string&) const override { return "bulky"; }

private:
    // Makes the object over 4 KiB in memory while Serialize writes a version and none of these
    // bytes, which gives the large ratio the read budget is tested with.
    char m_held[4096] = {};
};
// Registers the type by name before the tests run, so that a cBulky tag in a buffer can be turned
// into an object.
fwk::RegisterObject<cBulky> r_cBulky;

// Reads a large but reasonable input first, then one whose objects are far bigger than their
// bytes. The same target list is used for both, so the last expectation also shows that a refused
// read drops the four elements from the first one.
TEST_F(ObjectFactory, OneReadMakesOnTheHeapABoundedMultipleOfItsBytes) {
    // Many small objects of a few bytes each are read whole.
    fwk::s_list_iserialize lists;
    fwk::cSerializeBuffer strings = ListsOfEmptyStrings(4, 65000);
    ASSERT_TRUE(lists.Deserialize(strings));
    EXPECT_EQ(lists.size(), 4u);

    // 4 KiB objects of 21 bytes each: refused once they pass the multiple, and the
    // nested budget counts them in every list that holds them.
    fwk::s_list_iserialize bulky;
    for (int i = 0; i < 60; ++i) {
        bulky.push_back(new cBulky());
    }
    fwk::s_list_iserialize outer;
    for (int i = 0; i < 20; ++i) {
        // The copies share the same 60 objects, so writing costs little memory. Reading has no
        // such sharing: the bytes describe 20 * 60 = 1200 separate objects.
        outer.push_back(new fwk::s_list_iserialize(bulky));
    }
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(outer.Serialize(buffer));
    // Guards the test's own premise: the objects must exceed the fixed floor plus the multiple of
    // the input size. If the budget constants are raised, this fails first and tells that the
    // input needs to grow.
    ASSERT_GT(1200 * sizeof(cBulky), fwk::cReadBudget::kFloorBytes + fwk::cReadBudget::kBytesPerByte * buffer.Size());
    EXPECT_FALSE(lists.Deserialize(buffer));
    EXPECT_TRUE(lists.empty());
}

// The elements have different types, so each one's tag must select its class again on reading. The
// text "a, 7" shows that order and values survive.
TEST_F(Ownership, ObjectListOwnsMixedElementsAndRoundTrips) {
    fwk::s_list_iserialize list;
    list.push_back(new fwk::s_string("a"));
    list.push_back(new fwk::s_basic_int<int>(7));
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(list.Serialize(buffer));

    fwk::s_list_iserialize back;
    ASSERT_TRUE(back.Deserialize(buffer));
    EXPECT_EQ(back.ToString(""), "a, 7");
    EXPECT_EQ(back.front()->TypeName(), "s_string");
}

TEST_F(Ownership, ObjectListReadIsAllOrNothing) {
    fwk::s_list_iserialize list;
    list.push_back(new fwk::s_string("a"));
    list.push_back(new fwk::s_string("b"));
    fwk::cSerializeBuffer whole;
    list.Serialize(whole);
    // Dropping the last byte damages the second string, while the first is still complete.
    fwk::cSerializeBuffer truncated(whole.Data(), whole.Size() - 1);
    fwk::s_list_iserialize back;
    back.push_back(new fwk::s_string("old"));
    EXPECT_FALSE(back.Deserialize(truncated));
    // Neither the old element nor the first string, which could be read, stays in the list after
    // the failure.
    EXPECT_TRUE(back.empty());
}

TEST_F(Ownership, CopiesShareElementsUntilTheLastHolderEnds) {
    auto* shared = new fwk::s_string("x");
    {
        fwk::s_list_iserialize first;
        first.push_back(shared);
        fwk::s_list_iserialize second(first);
        // push_back takes over the creating reference without adding one, so the count of 2 is one
        // for each list. After first is cleared, second alone keeps the object, and its end
        // deletes it.
        EXPECT_EQ(shared->GetRefCount(), 2);
        first.clear();
        EXPECT_EQ(shared->GetRefCount(), 1);
        EXPECT_TRUE(fwk::GC::Contains(shared));
    }
}

// An object on the stack is not enrolled in the collector, and its last release leaves it intact.
// An object made with new starts at a count of 1, so one AddRef needs two releases, the second of
// which deletes it; the fixture confirms that it is gone.
TEST_F(Ownership, ReleaseDeletesOnlyObjectsMadeWithNew) {
    fwk::s_string onStack("x");
    EXPECT_FALSE(fwk::GC::Contains(&onStack));
    onStack.AddRef();
    EXPECT_EQ(onStack.Release(), 1);
    // A stray last release of a stack object is refused instead of freeing it.
    EXPECT_EQ(onStack.Release(), 0);
    EXPECT_EQ(onStack.str(), "x");

    auto* made = new fwk::s_string("y");
    EXPECT_EQ(made->GetInitialRefCount(), 1);
    EXPECT_EQ(made->AddRef(), 2);
    EXPECT_EQ(made->Release(), 1);
    EXPECT_EQ(made->Release(), 0);
}

} // namespace
