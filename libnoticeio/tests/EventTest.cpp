// The event payload: its version 2 byte form, the older version 1 form it still
// reads, the version rule and its two text forms.
#include "fwk/GC.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cTime.h"
#include "fwk/s_string.h"
#include "fwktest/Bytes.h"
#include "fwktest/TraceCapture.h"
#include "noticeio/ccEvent.h"
#include "noticeio/noticeio.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

using fwktest::FromHex;
using fwktest::HexOf;

namespace {

// Expected string bytes come from fwk::s_string itself, so the cases below test the event's header
// and member order, not how a string is written.
std::string Str(const std::string& text) {
    return HexOf(fwk::s_string(text));
}

// Puts one space between the parts, the way HexOf separates bytes, so the result compares
// directly: "02 00" and "01 00" give "02 00 01 00".
std::string Join(std::initializer_list<std::string> parts) {
    std::string hex;
    for (const std::string& part : parts) {
        hex += (hex.empty() ? "" : " ") + part;
    }
    return hex;
}

// 2023-11-14T22:13:20.123Z
const fwk::cTime kAuditTime = fwk::cTime::FromMilliSeconds(1700000000123);

// All five members differ from their defaults and from each other, so one that is lost or read in
// the wrong place shows up. The caller releases the event.
noticeIO::ccEvent* FilledEvent() {
    auto* event = new noticeIO::ccEvent();
    event->SetId("42");
    event->SetKey("Rel.Action");
    event->SetValue("relay_s1 on");
    event->SetLevel("info");
    event->SetAuditTime(kAuditTime);
    return event;
}

// Compares the number of enrolled objects before and after a test. A test has to release what it
// makes before its body ends, or TearDown reports it.
class LeakCheck : public testing::Test {
protected:
    void SetUp() override { noticeIO::noticeioInit(); }
    void TearDown() override {
        noticeIO::noticeioDeinit();
        EXPECT_EQ(fwk::GC::Count(), m_before) << "objects left enrolled";
    }
    // Initialised with the fixture, before SetUp and the test body, so objects that exist already
    // are not held against the test.
    std::size_t m_before = fwk::GC::Count();
};

// Holds a function instead of a finished event, so each test makes its own inside the leak count
// and can release it.
struct ByteCase {
    const char* name;
    std::function<noticeIO::ccEvent*()> make;
    std::string hex;
};

// GoogleTest finds this by argument type and prints the name in a failure instead of the raw bytes
// of the struct.
void PrintTo(const ByteCase& c, std::ostream* out) {
    *out << c.name;
}

const ByteCase kByteCases[] = {
    {"empty", [] { return new noticeIO::ccEvent(); },
     Join({"02 00", Str(""), Str(""), Str(""), Str(""), "01 00 00 00 00 00 00 00 00 00"})},
    {"filled", FilledEvent,
     Join({"02 00", Str("42"), Str("Rel.Action"), Str("relay_s1 on"), Str("info"),
           "01 00 7B 68 E5 CF 8B 01 00 00"})},
};

class EventBytes : public LeakCheck, public testing::WithParamInterface<ByteCase> {};

TEST_P(EventBytes, WritesVersionTwoAndRebuildsByTypeName) {
    noticeIO::ccEvent* event = GetParam().make();
    EXPECT_EQ(HexOf(*event), GetParam().hex);

    fwk::cSerializeBuffer tagged;
    // This form carries the type name along with the event, so the factory can make the copy
    // without being told its type. It depends on the registration of ccEvent at load.
    ASSERT_TRUE(fwk::cObjectFactory::Serialize(*event, tagged));
    fwk::ISerialize* copy = fwk::cObjectFactory::Deserialize(tagged);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->TypeName(), "ccEvent");
    // The copy is enrolled too, so it has to be released below or the leak check fails.
    EXPECT_TRUE(fwk::GC::Contains(copy));
    EXPECT_EQ(HexOf(*copy), GetParam().hex);
    EXPECT_EQ(copy->ToString(""), event->ToString(""));
    copy->Release();
    event->Release();
}

TEST_P(EventBytes, ShortInputIsRefused) {
    const fwk::cSerializeBuffer whole = FromHex(GetParam().hex);
    // Tries each length from nothing up to one byte short of the whole, so the cut falls in the
    // header and in each member in turn. A fresh event each time keeps one attempt from affecting
    // the next.
    for (std::size_t size = 0; size < whole.Size(); ++size) {
        fwk::cSerializeBuffer truncated(whole.Data(), size);
        noticeIO::ccEvent event;
        EXPECT_FALSE(event.Deserialize(truncated)) << size << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Events, EventBytes, testing::ValuesIn(kByteCases),
                         [](const testing::TestParamInfo<ByteCase>& info) {
                             // The name becomes part of the test's name, so a case may use only
                             // letters, digits and underscores in it.
                             return info.param.name;
                         });

using EventVersions = LeakCheck;

TEST_F(EventVersions, VersionOneFormReadsKeyAndValueOnly) {
    // The headers differ in their second byte and both are read as version 1, so that byte does
    // not choose the form.
    for (const char* header : {"01 00", "01 01"}) {
        // Starts from a filled event, because in an empty one the members this form leaves
        // untouched could not be told from cleared ones.
        noticeIO::ccEvent* event = FilledEvent();
        fwk::cSerializeBuffer bytes = FromHex(Join({header, Str("Ip.Up"), Str("wan")}));
        ASSERT_TRUE(event->Deserialize(bytes)) << header;
        EXPECT_EQ(bytes.Remaining(), 0u);
        EXPECT_EQ(event->GetKey(), "Ip.Up");
        EXPECT_EQ(event->GetValue(), "wan");
        EXPECT_EQ(event->GetId(), "42");
        EXPECT_EQ(event->GetLevel(), "info");
        EXPECT_EQ(event->GetAuditTime(), kAuditTime);
        event->Release();
    }
}

TEST_F(EventVersions, ShortVersionOneFormIsRefused) {
    const fwk::cSerializeBuffer whole = FromHex(Join({"01 00", Str("Ip.Up"), Str("wan")}));
    for (std::size_t size = 0; size < whole.Size(); ++size) {
        fwk::cSerializeBuffer truncated(whole.Data(), size);
        noticeIO::ccEvent event;
        EXPECT_FALSE(event.Deserialize(truncated)) << size << " bytes";
    }
}

TEST_F(EventVersions, OtherVersionsAreTracedAndChangeNothing) {
    struct Refused {
        const char* header;
        const char* number;
    };
    // The number reported is the first header byte, without a sign: FF 00 gives 255, and 03 02
    // gives 3 just as 03 00 does.
    for (const Refused& refused : {Refused{"03 00", "3"}, Refused{"00 00", "0"},
                                   Refused{"FF 00", "255"}, Refused{"03 02", "3"}}) {
        noticeIO::ccEvent* event = FilledEvent();
        const std::string before = HexOf(*event);
        // Swaps only the version: "02 00" is five characters, so substr(5) keeps the rest with its
        // leading space and the new header fits in front. The body stays readable, which leaves
        // the version as the only ground for refusal.
        fwk::cSerializeBuffer bytes = FromHex(refused.header + before.substr(5));
        // Capturing starts after the event has been serialized, so the single entry expected below
        // comes from Deserialize.
        fwktest::TraceCapture traces;
        EXPECT_FALSE(event->Deserialize(bytes)) << refused.header;
        EXPECT_EQ(HexOf(*event), before);
        ASSERT_EQ(traces.Entries().size(), 1u);
        const fwk::cTraceEntry& trace = traces.Entries()[0];
        EXPECT_EQ(trace.module, "SYSK");
        EXPECT_EQ(trace.id, "135");
        EXPECT_EQ(trace.level, 1);
        EXPECT_EQ(trace.text,
                  std::string("ccEvent::Deserialize invalid version ") + refused.number);
        EXPECT_EQ(trace.detail, "");
        EXPECT_EQ(trace.file, "ccEvent.cpp");
        event->Release();
    }
}

struct TextCase {
    const char* name;
    std::function<noticeIO::ccEvent*()> make;
    const char* format;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

// Only the word SI selects the form with one member to a line. The case with hex shows that
// another word gives the same long form as an empty format, type name included.
const TextCase kTextCases[] = {
    {"empty_short", [] { return new noticeIO::ccEvent(); }, "SI",
     "id=\r\nkey=\r\nvalue=\r\nlevel=\r\nauditTime=1970-01-01T00:00:00.000Z"},
    {"filled_short", FilledEvent, "SI",
     "id=42\r\nkey=Rel.Action\r\nvalue=relay_s1 "
     "on\r\nlevel=info\r\nauditTime=2023-11-14T22:13:20.123Z"},
    {"filled_long", FilledEvent, "",
     "typeinfo=ccEvent, id=42, key=Rel.Action, value=relay_s1 on, level=info, "
     "auditTime=2023-11-14T22:13:20.123Z"},
    {"empty_long_other_word", [] { return new noticeIO::ccEvent(); }, "hex",
     "typeinfo=ccEvent, id=, key=, value=, level=, auditTime=1970-01-01T00:00:00.000Z"},
};

class EventText : public testing::TestWithParam<TextCase> {};

TEST_P(EventText, GivesTheExpectedText) {
    noticeIO::ccEvent* event = GetParam().make();
    EXPECT_EQ(event->ToString(GetParam().format), GetParam().text);
    event->Release();
}

INSTANTIATE_TEST_SUITE_P(Events, EventText, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                             return info.param.name;
                         });

} // namespace
