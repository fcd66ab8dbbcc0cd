// The log messages: byte and text forms, their round trips through the object factory,
// the version rule and the ownership of the parameter map and the entry list.
#include "TraceCapture.h"

#include "journalio/ccAuditRecord.h"
#include "journalio/ccLog.h"
#include "journalio/ccLogQuery.h"
#include "journalio/ccLogQueryResult.h"
#include "journalio/journalio.h"

#include "fwk/GC.h"
#include "fwk/cObjectFactory.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_string.h"
#include "fwktest/Bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using fwktest::FromHex;
using fwktest::HexOf;
using journalIO::ccAuditRecord;
using journalIO::ccLog;
using journalIO::ccLogQuery;
using journalIO::ccLogQueryResult;

namespace {

class LeakCheck : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(fwk::GC::Count(), m_before) << "objects left enrolled"; }
    std::size_t m_before = fwk::GC::Count();
};

// Objects made with new, released when the pointer ends.
struct Releaser {
    void operator()(fwk::ISerialize* object) const { object->Release(); }
};
using Owned = std::unique_ptr<fwk::ISerialize, Releaser>;

std::string Str(const std::string& text) {
    return HexOf(fwk::s_string(text));
}
std::string Bool(bool value) {
    return HexOf(fwk::s_bool(value));
}
std::string U32(unsigned int value) {
    return HexOf(fwk::s_basic_int<unsigned int>(value));
}

fwk::s_map_string_string* Params(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    auto* params = new fwk::s_map_string_string();
    for (const auto& pair : pairs) {
        params->SetAt(std::string(pair.first), std::string(pair.second));
    }
    return params;
}

ccAuditRecord* Record(const std::string& message) {
    return new ccAuditRecord("system", "info", "Log.Read", "homeward", "", fwk::cData(),
                             fwk::cTime::FromMilliSeconds(0), message);
}

struct MessageCase {
    const char* name;
    std::function<fwk::ISerialize*()> make;
    std::function<std::string()> hex;
    const char* text; // with the empty format
};

void PrintTo(const MessageCase& c, std::ostream* out) {
    *out << c.name;
}

const MessageCase kMessageCases[] = {
    {"log_default", [] { return new ccLog(); }, [] { return "01 00 " + Str("") + " " + U32(0); },
     "domain=, maxCount=0"},
    {"log_set",
     [] {
         auto* log = new ccLog();
         log->SetDomain("system");
         log->SetMaxCount(0xFFFFFFFEu);
         return log;
     },
     [] { return "01 00 " + Str("system") + " " + U32(0xFFFFFFFEu); },
     "domain=system, maxCount=4294967294"},
    {"query_without_params",
     [] {
         auto* query = new ccLogQuery();
         query->SetDomain("consumer");
         return query;
     },
     [] { return "01 00 " + Str("consumer") + " " + Bool(false); }, "domain=consumer, params=NULL"},
    {"query_with_empty_params",
     [] {
         auto* query = new ccLogQuery();
         query->AssignParams(Params({}));
         return query;
     },
     [] { return "01 00 " + Str("") + " " + Bool(true) + " 01 00 01 00 00 00"; },
     "domain=, params="},
    {"query_with_params",
     [] {
         auto* query = new ccLogQuery();
         query->SetDomain("system");
         query->AssignParams(Params({{"to", "2"}, {"from", "1"}}));
         return query;
     },
     [] {
         return "01 00 " + Str("system") + " " + Bool(true) + " 01 00 01 00 02 00 " + Str("from") +
                " " + Str("1") + " " + Str("to") + " " + Str("2");
     },
     "domain=system, params=from=1, to=2"},
    {"result_fresh", [] { return new ccLogQueryResult(); },
     [] { return "01 00 " + Str("") + " " + Bool(true) + " " + Str("") + " " + Bool(false); },
     "domain=, success=true, error=, entries=NULL"},
    {"result_failed_with_empty_list",
     [] {
         auto* result = new ccLogQueryResult();
         result->SetDomain("system");
         result->SetSuccess(false);
         result->SetError("busy");
         result->AssignEntries(new fwk::s_list_iserialize());
         return result;
     },
     [] {
         return "01 00 " + Str("system") + " " + Bool(false) + " " + Str("busy") + " " +
                Bool(true) + " 01 00 00 00 00 00";
     },
     "domain=system, success=false, error=busy, entries="},
    {"result_with_records",
     [] {
         auto* result = new ccLogQueryResult();
         result->SetDomain("system");
         auto* entries = new fwk::s_list_iserialize();
         entries->push_back(Record("one"));
         entries->push_back(Record("two"));
         result->AssignEntries(entries);
         return result;
     },
     [] {
         std::string hex = "01 00 " + Str("system") + " " + Bool(true) + " " + Str("") + " " +
                           Bool(true) + " 01 00 02 00 00 00";
         for (const char* message : {"one", "two"}) {
             const Owned record(Record(message));
             const std::string body = HexOf(*record);
             hex += " " + Str("ccAuditRecord") + " " +
                    U32(static_cast<unsigned int>(FromHex(body).Size())).substr(6) + " " + body;
         }
         return hex;
     },
     "domain=system, success=true, error=, entries="
     "id=0, domain=system, level=info, event-id=Log.Read, subject-id=homeward, user-id=, "
     "audit-time=1970-01-01T00:00:00.000Z, message=one, destination=, outcome=, evidence=, "
     "count=1, analyzed=, send-state=, "
     "id=0, domain=system, level=info, event-id=Log.Read, subject-id=homeward, user-id=, "
     "audit-time=1970-01-01T00:00:00.000Z, message=two, destination=, outcome=, evidence=, "
     "count=1, analyzed=, send-state="},
};

class LogMessage : public LeakCheck, public testing::WithParamInterface<MessageCase> {};

TEST_P(LogMessage, WritesExactBytesAndText) {
    const Owned object(GetParam().make());
    EXPECT_EQ(HexOf(*object), GetParam().hex());
    EXPECT_EQ(object->ToString(""), GetParam().text);
}

TEST_P(LogMessage, TravelsThroughTheObjectFactoryByTypeName) {
    const Owned object(GetParam().make());
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(fwk::cObjectFactory::Serialize(*object, buffer));

    const Owned back(fwk::cObjectFactory::Deserialize(buffer));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(buffer.Remaining(), 0u);
    EXPECT_EQ(back->TypeName(), object->TypeName());
    EXPECT_EQ(HexOf(*back), GetParam().hex());
    EXPECT_EQ(back->ToString(""), GetParam().text);
}

TEST_P(LogMessage, ShortInputNeverReadsPastItOrLeaks) {
    const fwk::cSerializeBuffer whole = FromHex(GetParam().hex());
    for (std::size_t size = 0; size < whole.Size(); ++size) {
        fwk::cSerializeBuffer truncated(whole.Data(), size);
        const Owned object(GetParam().make());
        object->Deserialize(truncated);
        EXPECT_LE(truncated.Position(), size);
    }
}

TEST_P(LogMessage, RefusesVersionTwoTracingItsOwnNameAndKeepsItsValues) {
    const Owned object(GetParam().make());
    const std::string before = HexOf(*object);
    fwk::cSerializeBuffer buffer = FromHex("02" + GetParam().hex().substr(2));

    TraceCapture traces;
    EXPECT_FALSE(object->Deserialize(buffer));
    EXPECT_EQ(HexOf(*object), before);
    ASSERT_EQ(traces.Entries().size(), 1u);
    const fwk::cTraceEntry& entry = traces.Entries().front();
    EXPECT_EQ(entry.module, "JOURNALIO");
    EXPECT_EQ(entry.level, 1);
    EXPECT_EQ(entry.text, object->TypeName() + "::Deserialize invalid version 2");
    EXPECT_EQ(entry.file, "ccLog.cpp");
    const std::string id = object->TypeName() == "ccLog"        ? "162"
                           : object->TypeName() == "ccLogQuery" ? "163"
                                                                : "164";
    EXPECT_EQ(entry.id, id);
}

TEST_P(LogMessage, AcceptsAVersionWhoseLowByteIsOne) {
    const Owned object(GetParam().make());
    fwk::cSerializeBuffer buffer = FromHex("01 7F" + GetParam().hex().substr(5));
    EXPECT_TRUE(object->Deserialize(buffer));
    EXPECT_EQ(object->ToString(""), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Forms, LogMessage, testing::ValuesIn(kMessageCases),
                         [](const testing::TestParamInfo<MessageCase>& info) {
                             return info.param.name;
                         });

using LogMessages = LeakCheck;

TEST_F(LogMessages, TypesAreKnownToTheFactoryByName) {
    journalIO::journalioInit();
    for (const char* name : {"ccAuditRecord", "ccLog", "ccLogQuery", "ccLogQueryResult"}) {
        const Owned object(fwk::cObjectFactory::CreateObject(name));
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(object->TypeName(), name);
        EXPECT_TRUE(fwk::GC::Contains(object.get()));
    }
    journalIO::journalioDeinit();
}

TEST_F(LogMessages, NoneHasAnXmlForm) {
    xmlNode* node = nullptr;
    std::string reason;
    for (const char* name : {"ccLog", "ccLogQuery", "ccLogQueryResult"}) {
        const Owned object(fwk::cObjectFactory::CreateObject(name));
        xmlNode* element = xmlNewNode(nullptr, BAD_CAST "x");
        EXPECT_FALSE(object->Serialize(element, "x")) << name;
        xmlFreeNode(element);
        EXPECT_FALSE(object->Deserialize(node, reason)) << name;
        EXPECT_EQ(reason, "Deserialize(xml) not implemented");
    }
}

TEST_F(LogMessages, ResultReleasesTheListItHeldBefore) {
    auto* first = new fwk::s_list_iserialize();
    first->AddRef(); // the test's own, to watch the result give its one back
    {
        ccLogQueryResult result;
        result.AssignEntries(first);
        EXPECT_EQ(result.GetEntries(), first);
        auto* second = new fwk::s_list_iserialize();
        result.AssignEntries(second);
        EXPECT_EQ(first->GetRefCount(), 1);
        EXPECT_EQ(result.GetEntries(), second);
    }
    first->Release();
}

TEST_F(LogMessages, QueryReleasesItsParamsOnNull) {
    auto* params = Params({{"a", "1"}});
    params->AddRef();
    ccLogQuery query;
    query.AssignParams(params);
    query.AssignParams(nullptr);
    EXPECT_EQ(query.GetParams(), nullptr);
    EXPECT_EQ(params->GetRefCount(), 1);
    params->Release();
}

TEST_F(LogMessages, ReadingAFormWithoutTheOptionalPartLeavesNone) {
    ccLogQuery query;
    query.AssignParams(Params({{"a", "1"}}));
    fwk::cSerializeBuffer queryBytes = FromHex("01 00 " + Str("log") + " " + Bool(false));
    ASSERT_TRUE(query.Deserialize(queryBytes));
    EXPECT_EQ(query.GetParams(), nullptr);

    ccLogQueryResult result;
    result.AssignEntries(new fwk::s_list_iserialize());
    fwk::cSerializeBuffer resultBytes =
        FromHex("01 00 " + Str("log") + " " + Bool(true) + " " + Str("") + " " + Bool(false));
    ASSERT_TRUE(result.Deserialize(resultBytes));
    EXPECT_EQ(result.GetEntries(), nullptr);
}

TEST_F(LogMessages, MalformedOptionalPartStillReadsTheRest) {
    // The entry list claims one element of a type nobody knows.
    ccLogQueryResult result;
    fwk::cSerializeBuffer buffer =
        FromHex("01 00 " + Str("log") + " " + Bool(false) + " " + Str("why") + " " + Bool(true) +
                " 01 00 01 00 00 00 " + Str("no-such-type") + " 00 00 00 00");
    TraceCapture traces;
    EXPECT_TRUE(result.Deserialize(buffer));
    EXPECT_EQ(result.GetDomain(), "log");
    EXPECT_FALSE(result.GetSuccess());
    EXPECT_EQ(result.GetError(), "why");
    ASSERT_NE(result.GetEntries(), nullptr);
    EXPECT_TRUE(result.GetEntries()->empty());
}

TEST_F(LogMessages, QueryWhoseParamsCannotBeWrittenSaysSo) {
    auto* params = new fwk::s_map_string_string();
    for (std::size_t i = 0; i <= fwk::s_map_string_string::MaxEntries; ++i) {
        params->SetAt(std::to_string(i), std::string());
    }
    ccLogQuery query;
    query.AssignParams(params);
    fwk::cSerializeBuffer buffer;
    EXPECT_FALSE(query.Serialize(buffer));
}

} // namespace
