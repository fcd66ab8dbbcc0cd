// The audit record: its byte form in all three versions, the version rule, the XML and
// text forms and the joining of repeated records.
#include "TraceCapture.h"

#include "journalio/AuditRoles.h"
#include "journalio/AuditVocabulary.h"
#include "journalio/ccAuditRecord.h"

#include "fwk/GC.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"
#include "fwktest/Bytes.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <functional>
#include <utility>
#include <vector>

using fwktest::FromHex;
using fwktest::HexOf;
using journalIO::ccAuditRecord;

namespace {

// The count is taken when the fixture is constructed, before the test body runs, and compared in
// TearDown, when the locals of the body are already destroyed. Any enrolled object that a derived
// fixture keeps as a member would still be alive then and would be counted as a leak.
class LeakCheck : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(fwk::GC::Count(), m_before) << "objects left enrolled"; }
    std::size_t m_before = fwk::GC::Count();
};

// The byte forms of the fields, as the framework writes them.
std::string Str(const std::string& text) {
    // The value goes through the framework's own type, so these helpers follow any change in how a
    // single field is encoded. What the tests pin down is the order, the type and the presence of
    // the fields in a record.
    return HexOf(fwk::s_string(text));
}
std::string I64(long long value) {
    return HexOf(fwk::s_basic_int<long long>(value));
}
std::string U64(unsigned long long value) {
    return HexOf(fwk::s_basic_int<unsigned long long>(value));
}
std::string Time(std::int64_t ms) {
    return HexOf(fwk::cTime::FromMilliSeconds(ms));
}
std::string Bytes(const std::string& bytes) {
    return HexOf(fwk::s_data(fwk::cData(bytes)));
}
// The parts are joined by one space, with none in front of the first. The result is compared as
// text with HexOf of a whole record, so literals such as "03 00" must use the same spacing and
// upper case digits.
std::string Join(std::initializer_list<std::string> parts) {
    std::string hex;
    for (const std::string& part : parts) {
        hex += (hex.empty() ? "" : " ") + part;
    }
    return hex;
}

// Fields 1 to 11 of a record that sets every one of them.
std::string SampleFirstEleven() {
    // The order is id, domain, level, event id, subject id, user id, time, message, destination,
    // outcome, evidence. The id is negative so that a reader that took it as unsigned would show
    // up in the text form.
    return Join({I64(-2), Str("system"), Str("warning"), Str("Rel.Action"), Str("switchyard"),
                 Str("admin"), Time(1000), Str("Relais geschaltet"), Str("dest"), Str("ok"),
                 Bytes("\x01\xAB")});
}
// The two header bytes can be replaced while the body stays a complete version 3 body. The read
// and refusal cases use this to change the version and nothing else.
std::string SampleV3(const char* header = "03 00") {
    return Join({header, SampleFirstEleven(), U64(5), Str("yes"), Str("sent")});
}
// A fresh record is empty or zero in each field but one: its count is 1, since a record stands for
// at least one event.
std::string DefaultV3() {
    return Join({"03 00", I64(0), Str(""), Str(""), Str(""), Str(""), Str(""), Time(0), Str(""),
                 Str(""), Str(""), Bytes(""), U64(1), Str(""), Str("")});
}

// This is SampleV3 in the long text form: the time of 1000 ms appears as one second after the
// epoch, and the two evidence bytes appear as hex.
const char* const kSampleText =
    "id=-2, domain=system, level=warning, event-id=Rel.Action, subject-id=switchyard, "
    "user-id=admin, audit-time=1970-01-01T00:00:01.000Z, message=Relais geschaltet, "
    "destination=dest, outcome=ok, evidence=01 AB, count=5, analyzed=yes, send-state=sent";

// The sample is read from bytes because the constructor takes no id, destination, outcome,
// analyzed or send-state value. A function that returns a value cannot use ASSERT_TRUE, so a
// failed read is reported and the record is returned anyway.
ccAuditRecord SampleRecord() {
    ccAuditRecord record;
    fwk::cSerializeBuffer buffer = FromHex(SampleV3());
    EXPECT_TRUE(record.Deserialize(buffer));
    return record;
}

// The defaults equal the sample's values for the fields the constructor takes. The remaining
// fields keep their defaults, so this record has id 0 and an empty destination and is not equal to
// SampleRecord.
ccAuditRecord Constructed(const std::string& message = "Relais geschaltet", std::int64_t ms = 1000,
                          const std::string& evidence = "\x01\xAB") {
    return ccAuditRecord("system", "warning", "Rel.Action", "switchyard", "admin",
                         fwk::cData(evidence), fwk::cTime::FromMilliSeconds(ms), message);
}

// Writing.

struct WriteCase {
    // The cases hold functions instead of finished values, so records and hex strings are built
    // while a test runs and not during static initialization.
    const char* name;
    std::function<ccAuditRecord()> make;
    std::function<std::string()> hex;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would describe the parameter by its raw bytes.
void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.name;
}

const WriteCase kWriteCases[] = {
    {"default_record", [] { return ccAuditRecord(); }, DefaultV3},
    {"constructed_record",
     [] {
         ccAuditRecord record = Constructed();
         record.SetCount(5);
         return record;
     },
     [] {
         // The id is 0 and destination, outcome, analyzed and send-state are empty, as the
         // constructor does not set them. The count of 5 comes from SetCount.
         return Join({"03 00", I64(0), Str("system"), Str("warning"), Str("Rel.Action"),
                      Str("switchyard"), Str("admin"), Time(1000), Str("Relais geschaltet"),
                      Str(""), Str(""), Bytes("\x01\xAB"), U64(5), Str(""), Str("")});
     }},
};

class AuditRecordWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(AuditRecordWrite, WritesVersionThreeAndReadsBackEqual) {
    const WriteCase& c = GetParam();
    const ccAuditRecord record = c.make();
    EXPECT_EQ(HexOf(record), c.hex());

    ccAuditRecord back;
    // The bytes read here are the expected ones, not those the record has just written, so a
    // mistake made alike in writing and reading cannot cancel itself out.
    fwk::cSerializeBuffer buffer = FromHex(c.hex());
    ASSERT_TRUE(back.Deserialize(buffer));
    // A reader that stopped early would leave bytes behind, and whatever follows the record in a
    // larger buffer would then be read from the wrong place.
    EXPECT_EQ(buffer.Remaining(), 0u);
    EXPECT_EQ(HexOf(back), c.hex());
    EXPECT_EQ(back.ToString(""), record.ToString(""));
}

INSTANTIATE_TEST_SUITE_P(Forms, AuditRecordWrite, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                             // GoogleTest builds the test name from this text, so case names must
                             // be unique and may contain only letters, digits and underscores.
                             return info.param.name;
                         });

// Reading, older versions included.

struct ReadCase {
    const char* name;
    std::function<std::string()> hex;
    const char* text; // the long text form of a fresh record after reading
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

// Each version extends the one before it at the end: version 1 stops after the evidence, version 2
// adds the count, version 3 adds analyzed and send-state. Fields that a version lacks keep the
// values of a fresh record, hence count=1 and two empty words for version 1.
const ReadCase kReadCases[] = {
    {"version_3", [] { return SampleV3(); }, kSampleText},
    {"version_3_whatever_the_high_byte", [] { return SampleV3("03 7F"); }, kSampleText},
    {"version_2_carries_the_count",
     [] {
         // The count is 7 here, unlike the default 1 and the 5 of the version 3 sample, so the
         // expected text can only come from these bytes.
         return Join({"02 00", SampleFirstEleven(), U64(7)});
     },
     "id=-2, domain=system, level=warning, event-id=Rel.Action, subject-id=switchyard, "
     "user-id=admin, audit-time=1970-01-01T00:00:01.000Z, message=Relais geschaltet, "
     "destination=dest, outcome=ok, evidence=01 AB, count=7, analyzed=, send-state="},
    {"version_1_keeps_count_one",
     [] {
         return Join({"01 00", SampleFirstEleven()});
     },
     "id=-2, domain=system, level=warning, event-id=Rel.Action, subject-id=switchyard, "
     "user-id=admin, audit-time=1970-01-01T00:00:01.000Z, message=Relais geschaltet, "
     "destination=dest, outcome=ok, evidence=01 AB, count=1, analyzed=, send-state="},
};

class AuditRecordRead : public testing::TestWithParam<ReadCase> {};

TEST_P(AuditRecordRead, ReadsEveryFieldOfItsVersion) {
    const ReadCase& c = GetParam();
    ccAuditRecord record;
    fwk::cSerializeBuffer buffer = FromHex(c.hex());
    ASSERT_TRUE(record.Deserialize(buffer));
    EXPECT_EQ(buffer.Remaining(), 0u);
    EXPECT_EQ(record.ToString(""), c.text);
    EXPECT_EQ(record.GetDomain(), "system");
    EXPECT_EQ(record.GetLevel(), "warning");
    EXPECT_EQ(record.GetEventId(), "Rel.Action");
    EXPECT_EQ(record.GetSubjectId(), "switchyard");
    EXPECT_EQ(record.GetUserId(), "admin");
    EXPECT_EQ(record.GetMessage(), "Relais geschaltet");
}

// Each proper prefix of the form is tried, from zero bytes up to one byte less than the whole. A
// version 3 form cut off right after its count must fail too, although a version 2 form ends
// there: the header decides which fields have to follow, not the length.
TEST_P(AuditRecordRead, ShortInputFailsWithoutReadingPastIt) {
    const fwk::cSerializeBuffer whole = FromHex(GetParam().hex());
    TraceCapture traces;
    for (std::size_t size = 0; size < whole.Size(); ++size) {
        fwk::cSerializeBuffer truncated(whole.Data(), size);
        // A new record for each length keeps fields read in an earlier pass from influencing the
        // next one.
        ccAuditRecord record;
        EXPECT_FALSE(record.Deserialize(truncated)) << size;
        EXPECT_LE(truncated.Position(), size);
    }
    // Short input fails silently. This sets it apart from an unknown version, which is traced.
    EXPECT_TRUE(traces.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, AuditRecordRead, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             return info.param.name;
                         });

struct RefusedCase {
    const char* name;
    const char* header;
    const char* traced;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

// Versions 1 to 3 are accepted, so 0 and 4 are the nearest values outside. The header "04 03" is
// reported as version 4, which shows that the low byte alone counts, and FF is reported as 255, so
// that byte is unsigned.
const RefusedCase kRefusedCases[] = {
    {"version_4", "04 00", "ccAuditRecord::Deserialize invalid version 4"},
    {"version_0", "00 00", "ccAuditRecord::Deserialize invalid version 0"},
    {"low_byte_4_high_byte_3", "04 03", "ccAuditRecord::Deserialize invalid version 4"},
    {"version_255", "FF 00", "ccAuditRecord::Deserialize invalid version 255"},
};

class AuditRecordRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(AuditRecordRefused, TracesTheVersionAndReadsNothing) {
    const RefusedCase& c = GetParam();
    // The record starts with values that differ from the sample, such as id 0 against -2, so even
    // a partly applied read would change its bytes.
    ccAuditRecord record = Constructed();
    const std::string before = HexOf(record);
    fwk::cSerializeBuffer buffer = FromHex(SampleV3(c.header));

    // Capturing starts after the set-up, so the single expected entry can only stem from this
    // Deserialize call.
    TraceCapture traces;
    EXPECT_FALSE(record.Deserialize(buffer));
    EXPECT_EQ(HexOf(record), before);
    // The position stands just behind the two header bytes: the version is checked before any
    // field is touched.
    EXPECT_EQ(buffer.Position(), 2u);
    // The size is asserted, not merely expected, because front() on an empty list is undefined.
    ASSERT_EQ(traces.Entries().size(), 1u);
    const fwk::cTraceEntry& entry = traces.Entries().front();
    EXPECT_EQ(entry.module, "SYSK");
    EXPECT_EQ(entry.id, "111");
    EXPECT_EQ(entry.level, 1);
    EXPECT_EQ(entry.text, c.traced);
    EXPECT_EQ(entry.detail, "");
    EXPECT_EQ(entry.file, "ccAuditRecord.cpp");
}

INSTANTIATE_TEST_SUITE_P(Versions, AuditRecordRefused, testing::ValuesIn(kRefusedCases),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                             return info.param.name;
                         });

// XML.

class AuditRecordXml : public LeakCheck {
protected:
    // Freeing the document also frees the root element that Write put into it. This runs after
    // TearDown, so the document still exists while the enrolled objects are counted.
    ~AuditRecordXml() override { xmlFreeDoc(m_doc); }

    // Writes the record into a fresh root element, in place of the one before.
    xmlNode* Write(const ccAuditRecord& record, const char* name) {
        // The element starts under another name, so the tests can tell that Serialize renames it.
        xmlNode* node = xmlNewNode(nullptr, BAD_CAST "placeholder");
        // xmlDocSetRootElement returns the root it replaces, unlinked and now owned by the caller,
        // or null on the first call, which xmlFreeNode accepts. A node returned by an earlier
        // Write is therefore dangling after the next one.
        xmlFreeNode(xmlDocSetRootElement(m_doc, node));
        EXPECT_TRUE(record.Serialize(node, name));
        return node;
    }

    static std::string Attr(xmlNode* node, const char* name) {
        xmlChar* value = xmlGetProp(node, BAD_CAST name);
        std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "<none>";
        xmlFree(value);
        return text;
    }

    // Name and text of every child element, in order.
    static std::vector<std::pair<std::string, std::string>> Children(xmlNode* node) {
        std::vector<std::pair<std::string, std::string>> children;
        for (xmlNode* child = node->children; child != nullptr; child = child->next) {
            // Only elements count as fields; text nodes between them are skipped.
            if (child->type != XML_ELEMENT_NODE) {
                continue;
            }
            // The content comes back with entities resolved, as a copy that has to be freed.
            // Comparisons therefore use the plain text and not its escaped form.
            xmlChar* content = xmlNodeGetContent(child);
            children.emplace_back(reinterpret_cast<const char*>(child->name),
                                  reinterpret_cast<const char*>(content));
            xmlFree(content);
        }
        return children;
    }

    xmlDoc* m_doc = xmlNewDoc(BAD_CAST "1.0");
};

// The evidence is Base64 here, unlike the hex of the text form: the bytes 01 AB split into the
// six-bit groups 0, 26 and 44, which are A, a and s, and one = fills up the last group of four.
TEST_F(AuditRecordXml, WritesTheIdAsAttributeAndEveryOtherFieldAsAChild) {
    xmlNode* node = Write(SampleRecord(), "entry");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(node->name)), "entry");
    EXPECT_EQ(Attr(node, "version"), "3");
    EXPECT_EQ(Attr(node, "id"), "-2");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"domain", "system"},
        {"level", "warning"},
        {"event-id", "Rel.Action"},
        {"subject-id", "switchyard"},
        {"user-id", "admin"},
        {"audit-time", "1970-01-01T00:00:01.000Z"},
        {"message", "Relais geschaltet"},
        {"destination", "dest"},
        {"outcome", "ok"},
        {"evidence", "Aas="},
        {"count", "5"},
        {"analyzed", "yes"},
        {"send-state", "sent"},
    };
    EXPECT_EQ(Children(node), expected);
}

TEST_F(AuditRecordXml, ElementIsNamedAuditRecordWithoutAName) {
    // The cast gives both entries the same type, without which the list would not compile. Null
    // and the empty string must both lead to the default element name.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        xmlNode* node = Write(ccAuditRecord(), name);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(node->name)), "audit-record");
        const auto children = Children(node);
        // Empty fields are written as empty elements, so even a default record has all 13 children
        // and their positions stay fixed. The evidence is at index 9 and the count at index 10.
        ASSERT_EQ(children.size(), 13u);
        EXPECT_EQ(children[9], std::make_pair(std::string("evidence"), std::string()));
        EXPECT_EQ(children[10], std::make_pair(std::string("count"), std::string("1")));
    }
}

// Markup written unescaped would close the message early and add an element, so both the number of
// children and the texts would change. Index 4 is the user id and index 6 the message.
TEST_F(AuditRecordXml, TextIsEscapedAsCharacterData) {
    ccAuditRecord record("system", "info", "Log.Read", "homeward", "a<b&c", fwk::cData(),
                         fwk::cTime(), "</message><x/>");
    xmlNode* node = Write(record, "entry");
    const auto children = Children(node);
    ASSERT_EQ(children.size(), 13u);
    EXPECT_EQ(children[4].second, "a<b&c");
    EXPECT_EQ(children[6].second, "</message><x/>");
}

TEST_F(AuditRecordXml, NoNodeWritesNothingAndThereIsNoReader) {
    xmlNode* none = nullptr;
    EXPECT_FALSE(ccAuditRecord().Serialize(none, "entry"));

    // The element handed to Deserialize was written by a record just before, so the refusal does
    // not depend on bad input: XML is an output form only.
    xmlNode* node = Write(SampleRecord(), nullptr);
    ccAuditRecord record;
    std::string reason;
    EXPECT_FALSE(record.Deserialize(node, reason));
    EXPECT_EQ(reason, "Deserialize(xml) not implemented");
}

// Text forms.

struct TextCase {
    const char* name;
    const char* format;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

// The format picks the form: an unrecognized word such as "SI" gives the same text as an empty
// format. With "hex" the id -2 appears as its 64-bit two's complement with 16 digits, while the
// time and the evidence look as before.
const TextCase kTextCases[] = {
    {"empty_format", "", kSampleText},
    {"short_format_word_gives_the_long_form", "SI", kSampleText},
    {"analyzer_leaves_out_id_time_analyzed_and_send_state", "AUDIT-ANALYZER",
     "domain=system, level=warning, event-id=Rel.Action, subject-id=switchyard, user-id=admin, "
     "message=Relais geschaltet, destination=dest, outcome=ok, evidence=01 AB, count=5"},
    {"hex_applies_to_id_and_count", "hex",
     "id=0xFFFFFFFFFFFFFFFE, domain=system, level=warning, event-id=Rel.Action, "
     "subject-id=switchyard, user-id=admin, audit-time=1970-01-01T00:00:01.000Z, "
     "message=Relais geschaltet, destination=dest, outcome=ok, evidence=01 AB, "
     "count=0x0000000000000005, analyzed=yes, send-state=sent"},
};

class AuditRecordText : public testing::TestWithParam<TextCase> {};

TEST_P(AuditRecordText, LabelsEveryFieldOfTheForm) {
    EXPECT_EQ(SampleRecord().ToString(GetParam().format), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Formats, AuditRecordText, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                             return info.param.name;
                         });

// The constants enter the record unchanged, so their exact spelling is what readers of the log
// see. Fields without a value keep their label, as in "destination=,".
TEST(AuditVocabulary, RecordsCarryTheSharedWords) {
    const ccAuditRecord record(journalIO::kLogClassManufactor, journalIO::kLevelInfo,
                               journalIO::kEventSystemTrace, "homeward", journalIO::kRoleAdmin,
                               fwk::cData(), fwk::cTime(), "m");
    EXPECT_EQ(record.ToString("AUDIT-ANALYZER"),
              "domain=manufactor, level=info, event-id=System.Trace, subject-id=homeward, "
              "user-id=ADMIN, message=m, destination=, outcome=, evidence=, count=1");
    EXPECT_EQ(journalIO::kEventTlsReauthenticate, "Tls.Reauthenticate");
    EXPECT_EQ(journalIO::kEventRelSwt, "Rel.Swt");
    EXPECT_EQ(journalIO::kEventCsrCreated, "CSR.Created");
    EXPECT_EQ(journalIO::kEventSmFunction, "SM.Function");
    EXPECT_EQ(journalIO::kRoleCls, "CLS");
}

// Joining repeated records.

std::string CountOf(const ccAuditRecord& record) {
    // The analyzer form ends with the count, so everything behind the last "count=", six
    // characters long, is the number. Searching from the end keeps a message containing the same
    // word from being picked.
    const std::string text = record.ToString("AUDIT-ANALYZER");
    return text.substr(text.rfind("count=") + 6);
}

// CanJoin does more than compare: on success it writes the count of its argument and leaves the
// record it is called on unchanged. The 9 set beforehand is replaced by 1, although the first
// record also has count 1, so the result here is not a plain sum.
TEST(AuditRecordJoin, RepeatDifferingOnlyInTimeAndEvidenceJoins) {
    const ccAuditRecord first = Constructed();
    ccAuditRecord repeat = Constructed("Relais geschaltet", 99000, "other evidence");
    repeat.SetCount(9);
    const std::string firstBefore = HexOf(first);

    EXPECT_TRUE(first.CanJoin(&repeat));
    EXPECT_EQ(CountOf(repeat), "1");
    EXPECT_EQ(HexOf(first), firstBefore);
}

TEST(AuditRecordJoin, AJoinedRecordCarriesItsCountOn) {
    ccAuditRecord previous = Constructed();
    ccAuditRecord joined = Constructed();
    // The middle record has to be joined itself before its count is set. Its 5 then becomes 6 in
    // the next record, while its own count stays 5.
    ASSERT_TRUE(previous.CanJoin(&joined));
    joined.SetCount(5);

    ccAuditRecord next = Constructed();
    EXPECT_TRUE(joined.CanJoin(&next));
    EXPECT_EQ(CountOf(next), "6");
    EXPECT_EQ(CountOf(joined), "5");
}

// Each of the others differs in one compared field: message, domain, level, event id, subject id
// or user id. The first differs merely in the case of a letter. Time and evidence differ in the
// last five too, but these do not decide, as the joining test above shows.
TEST(AuditRecordJoin, AnyDifferenceInTheComparedFieldsRefuses) {
    const ccAuditRecord first = Constructed("Start");
    const std::vector<ccAuditRecord> others = {
        Constructed("start"),
        ccAuditRecord("consumer", "warning", "Rel.Action", "switchyard", "admin", fwk::cData(),
                      fwk::cTime(), "Start"),
        ccAuditRecord("system", "error", "Rel.Action", "switchyard", "admin", fwk::cData(),
                      fwk::cTime(), "Start"),
        ccAuditRecord("system", "warning", "Rel.Swt", "switchyard", "admin", fwk::cData(),
                      fwk::cTime(), "Start"),
        ccAuditRecord("system", "warning", "Rel.Action", "homeward", "admin", fwk::cData(),
                      fwk::cTime(), "Start"),
        ccAuditRecord("system", "warning", "Rel.Action", "switchyard", "", fwk::cData(),
                      fwk::cTime(), "Start"),
    };
    // The loop works on a copy because both SetCount and CanJoin need a record they may change.
    // The bytes are taken after the count is set to 9, so a refused join that still wrote a count
    // would be noticed.
    for (ccAuditRecord other : others) {
        other.SetCount(9);
        const std::string before = HexOf(other);
        EXPECT_FALSE(first.CanJoin(&other)) << other.ToString("");
        EXPECT_EQ(HexOf(other), before);
    }
    EXPECT_FALSE(first.CanJoin(nullptr));
}

} // namespace
