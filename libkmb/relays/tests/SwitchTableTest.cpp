/*
 * Tests relay switch tables from their text to their storage. The first half builds a table as
 * XML, parses it through the object factory and compares the exact error text, where an empty
 * error means accepted; it also writes an accepted table back as XML and as bytes. The second half
 * posts ready-built table objects to a running relay fixture and checks the login, what is stored,
 * what the relay host is told, the traces and the lockout after repeated failures. Expiry and
 * lockout depend on time, so the tests set a fixed clock first.
 */
#include "RelayTree.h"
#include "SwitchTableRuleCases.h"

#include "fwk/cClock.h"
#include "fwk/cSerializeBuffer.h"
#include "fwktest/TraceCapture.h"
#include "kmb/ccKmbRelayProfile.h"
#include "kmb/ccKmbRelaysSwtProfile.h"
#include "kmb/kmb.h"
#include "treekit/xml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using relaytest::RelayFixture;

// 15 June 2025, midday UTC.
constexpr std::int64_t kNowMs = 1'749'988'800'000;
// The trailing slash matters: with an id appended the path names one table, and as it stands a GET
// lists the ids of the stored tables. Without the slash the path names the container object
// itself.
const std::string kSwt = "/pux/kmb/cls/relays/swt/";

// The defaults form a table that passes validation, 06:00 on weekdays 1-5 for 30 minutes, so a
// case changes only the field it is about. A default that failed a check would turn the expected
// errors of unrelated cases into its own.
struct Action {
    std::string device = "relay_s1";
    std::string priority = "2";
    std::string type = "on";
    std::string duration = "30m";
    std::string delay = "0s";
    std::string minutes = "0";
    std::string hours = "6";
    std::string days = "*";
    std::string months = "*";
    std::string weekday = "1-5";
};

// Lets a case put markup characters into a field and still get well-formed XML, so that the
// refusal comes from the field check and not from the parser. Apostrophes need no escape because
// the attributes built below use double quotes. A line break passes unchanged, which element text
// preserves but an attribute value would turn into a blank.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The last branch is a std::string, which gives the whole chain that type; the literals
        // before it are converted.
        out += c == '<' ? "&lt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
    }
    return out;
}

// An empty validTo leaves the attribute out altogether instead of writing an empty one. Both dates
// go in unescaped, so they must not contain markup characters.
std::string Table(const std::string& id, const Action& a,
                  const std::string& validFrom = "01.01.2024", const std::string& validTo = "") {
    return "<switchtable id=\"" + Escape(id) + "\" validFrom=\"" + validFrom + "\"" +
           (validTo.empty() ? "" : " validTo=\"" + validTo + "\"") + "><switch-handler type=\"" +
           Escape(a.device) + "\" priority=\"" + Escape(a.priority) + "\"><Action type=\"" +
           Escape(a.type) + "\" duration=\"" + Escape(a.duration) + "\" activationDelay=\"" +
           Escape(a.delay) + "\"><Minutes>" + Escape(a.minutes) + "</Minutes><Hours>" +
           Escape(a.hours) + "</Hours><Days>" + Escape(a.days) + "</Days><Months>" +
           Escape(a.months) + "</Months><Weekday>" + Escape(a.weekday) +
           "</Weekday></Action></switch-handler></switchtable>";
}

// Reads a "switchtable" document as the HAN side does; the caller releases.
kmb::ccKmbRelaysSwtProfile* Read(const std::string& text, std::string& error, bool& ok) {
    // The object is returned whether or not reading succeeds, so a caller has to release it after
    // a refused document too.
    auto* profile = dynamic_cast<kmb::ccKmbRelaysSwtProfile*>(kmb::KmbObjectFactory("switchtable"));
    xmlDoc* doc = xml::xmlParseSafe(text);
    EXPECT_NE(nullptr, doc) << text;
    // EXPECT_NE records a parse failure but does not stop the function, so a missing document has
    // to be carried on as a null root.
    xmlNode* root = doc != nullptr ? xmlDocGetRootElement(doc) : nullptr;
    ok = profile->Deserialize(root, error);
    if (doc != nullptr) {
        // The tree is gone before the caller looks at the profile, so the profile must not keep
        // pointers into it.
        xmlFreeDoc(doc);
    }
    return profile;
}

class SwtClock : public ::testing::Test {
protected:
    SwtClock() { fwk::cClock::Set(kNowMs); }
    ~SwtClock() override { fwk::cClock::Release(); }
};

// An empty error means the table must be accepted. The name becomes part of the test name, so it
// must be unique within the list and consist of letters and digits.
struct ValidationCase {
    const char* name;
    Action action;
    const char* error;
};

// Takes a pointer to member, so one helper serves all text fields: With(&Action::hours, "24")
// keeps the valid defaults and replaces the hours alone. An error in the result can then only come
// from that field.
Action With(std::string Action::*field, const std::string& value) {
    Action action;
    action.*field = value;
    return action;
}

// Uses WithParamInterface because SwtClock already derives from testing::Test; TestWithParam would
// bring in a second Test base.
class SwitchTableValidationTest : public SwtClock,
                                  public ::testing::WithParamInterface<ValidationCase> {};

// Compares the full error text, so the offending value has to be repeated unchanged in the
// message. The error text and the return value must also agree: success exactly when the text is
// empty.
TEST_P(SwitchTableValidationTest, OnlyWhitelistedTextPasses) {
    std::string error;
    bool ok = false;
    auto* profile = Read(Table("t1", GetParam().action), error, ok);
    EXPECT_EQ(GetParam().error, error);
    EXPECT_EQ(error.empty(), ok);
    // The check runs again on the byte form's way to the host.
    std::string again;
    // Only the verdict is compared here, not the second error text. A refused profile must still
    // hold the bad value after Deserialize, or this second check would accept it.
    EXPECT_EQ(ok, profile->Validate(again));
    profile->Release();
}

// The accepted cases fix the grammar and the refused ones its edges. A text has to match as a
// whole: 6x, 12xh and 5m;reboot all begin well and are refused. Ranges must rise, so 5-5 fails
// like 5-1, and a list may hold no blanks. Hours end before 24, while weekday takes 7 but not 8.
// An empty delay or priority is allowed, an empty month is not.
INSTANTIATE_TEST_SUITE_P(
    Fields, SwitchTableValidationTest,
    ::testing::Values(
        ValidationCase{"Minimal", Action{}, ""},
        ValidationCase{"CronForms", With(&Action::hours, "*/15,1-5/2,0-23/6,5,10"), ""},
        ValidationCase{"StepZeroDays", With(&Action::days, "*/0"),
                       "invalid paramter for days: */0"},
        ValidationCase{"Hour24", With(&Action::hours, "24"), "invalid paramter for hours: 24"},
        ValidationCase{"EqualRange", With(&Action::hours, "5-5"),
                       "invalid paramter for hours: 5-5"},
        ValidationCase{"FallingRange", With(&Action::hours, "5-1"),
                       "invalid paramter for hours: 5-1"},
        ValidationCase{"StarRange", With(&Action::hours, "*-5"), "invalid paramter for hours: *-5"},
        ValidationCase{"DoubleZero", With(&Action::hours, "00"), "invalid paramter for hours: 00"},
        ValidationCase{"BlankInList", With(&Action::hours, "1, 2"),
                       "invalid paramter for hours: 1, 2"},
        ValidationCase{"EmptyMonths", With(&Action::months, ""), "invalid paramter for months: "},
        ValidationCase{"Weekday7", With(&Action::weekday, "7"), ""},
        ValidationCase{"Weekday8", With(&Action::weekday, "8"), "invalid paramter for weekday: 8"},
        ValidationCase{"ShellInCron", With(&Action::minutes, "0; rm -rf /"),
                       "invalid paramter for minutes: 0; rm -rf /"},
        ValidationCase{"NewlineInCron", With(&Action::weekday, "1\n* * * * * x"),
                       "invalid paramter for weekday: 1\n* * * * * x"},
        ValidationCase{"TrailingLetters", With(&Action::hours, "6x"),
                       "invalid paramter for hours: 6x"},
        ValidationCase{"DurationInf", With(&Action::duration, "inf"), ""},
        ValidationCase{"DurationDays", With(&Action::duration, "1d"), ""},
        ValidationCase{"DurationLeadingDigitsOnly", With(&Action::duration, "12xh"),
                       "invalid duration parameter: 12xh"},
        ValidationCase{"DurationZero", With(&Action::duration, "0s"),
                       "invalid duration parameter: 0s"},
        ValidationCase{"DurationNoNumber", With(&Action::duration, "m"),
                       "invalid duration parameter: m"},
        ValidationCase{"DurationWeeks", With(&Action::duration, "5w"),
                       "invalid duration parameter: 5w"},
        ValidationCase{"DurationSigned", With(&Action::duration, "-5m"),
                       "invalid duration parameter: -5m"},
        ValidationCase{"DurationShell", With(&Action::duration, "5m;reboot"),
                       "invalid duration parameter: 5m;reboot"},
        ValidationCase{"DelayEmpty", With(&Action::delay, ""), ""},
        ValidationCase{"DelayText", With(&Action::delay, "soon"),
                       "invalid activationDelay parameter: soon"},
        ValidationCase{"PriorityEmpty", With(&Action::priority, ""), ""},
        ValidationCase{"Priority5", With(&Action::priority, "5"),
                       "invalid switchhandler priority: 5"},
        ValidationCase{"DeviceIndex4", With(&Action::device, "relay_none"),
                       "invalid switchhandler type: relay_none"},
        ValidationCase{"DeviceCase", With(&Action::device, "RELAY_S1"),
                       "invalid switchhandler type: RELAY_S1"},
        ValidationCase{"RelayNumber", With(&Action::type, "50"), "invalid action type: 50"},
        ValidationCase{"PowerNumber",
                       [] {
                           // Needs two changed fields, hence the lambda. The same type 50 is
                           // refused for the default relay_s1 in the case before: which types are
                           // valid depends on the device.
                           Action a = With(&Action::device, "power_s");
                           a.type = "50";
                           return a;
                       }(),
                       ""},
        ValidationCase{"PowerOn",
                       [] {
                           // Keeps the default type "on", which is valid for relay_s1 but not for
                           // this device. It has an error text of its own, different from that for
                           // other non-numeric text.
                           Action a = With(&Action::device, "power_s");
                           return a;
                       }(),
                       "invalid action on device power_s: on"},
        ValidationCase{"PowerText",
                       [] {
                           Action a = With(&Action::device, "power_s");
                           a.type = "abc";
                           return a;
                       }(),
                       "stepping device power_s expects numerical action type, not: abc"},
        ValidationCase{"PowerFourDigits",
                       [] {
                           // The value is a number but has four digits, and it gets the same
                           // message as plain text does.
                           Action a = With(&Action::device, "power_4");
                           a.type = "1000";
                           return a;
                       }(),
                       "stepping device power_4 expects numerical action type, not: 1000"}),
    [](const auto& info) { return std::string(info.param.name); });

// The relay manager decides these alike (its own test runs the same cases): what a
// POST takes here becomes crontab rows there, all of them.
class SwitchTableRulesTest : public SwtClock,
                             public ::testing::WithParamInterface<switchtabletest::RuleCase> {};

// The case supplies the id, device, type, duration, delay and minutes; the remaining fields keep
// the defaults of Action. A rule that depends on hours or weekday therefore always sees 6 and 1-5
// here.
TEST_P(SwitchTableRulesTest, RefuseAtThePostWithTheReason) {
    const switchtabletest::RuleCase& c = GetParam();
    Action action;
    action.device = c.device;
    action.type = c.state;
    action.duration = c.duration;
    action.delay = c.delay;
    action.minutes = c.minutes;
    std::string error;
    bool ok = false;
    auto* profile = Read(Table(c.id, action), error, ok);
    EXPECT_EQ(c.reason, error);
    EXPECT_EQ(error.empty(), ok);
    profile->Release();
}

// Takes the whole shared list, so a case added to kRuleCases runs here without further change and
// its reason must match this side's wording exactly.
INSTANTIATE_TEST_SUITE_P(Cases, SwitchTableRulesTest,
                         ::testing::ValuesIn(switchtabletest::kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Carries a complete document instead of one changed field, for errors in the dates, the id or the
// structure around the action.
struct DocumentCase {
    const char* name;
    std::string xml;
    std::string error;
};

class SwitchTableDocumentTest : public SwtClock,
                                public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(SwitchTableDocumentTest, ReadsOrRefuses) {
    std::string error;
    bool ok = false;
    auto* profile = Read(GetParam().xml, error, ok);
    EXPECT_EQ(GetParam().error, error);
    EXPECT_EQ(error.empty(), ok);
    profile->Release();
}

// The end date counts as a valid day: at 15.06.2025 a table ending that day is read, one ending on
// the 14th is refused. EndsBeforeStart lies wholly in the future, yet gets the expired message
// because 31.12.2030 is before 01.01.2031. 31.02.2024 has the right shape and fails only as a
// calendar date, hence the different text. OtherVersion has no children either, so its message
// shows that the version is checked before the content.
INSTANTIATE_TEST_SUITE_P(
    Documents, SwitchTableDocumentTest,
    ::testing::Values(
        DocumentCase{"NoValidTo", Table("a", Action{}), ""},
        DocumentCase{"FutureValidTo", Table("a", Action{}, "01.01.2024", "31.12.2030"), ""},
        DocumentCase{"EndsAfter2038", Table("a", Action{}, "01.01.2024", "31.12.2099"), ""},
        DocumentCase{"EndsToday", Table("a", Action{}, "01.01.2024", "15.06.2025"), ""},
        DocumentCase{"Expired", Table("a", Action{}, "01.01.2024", "14.06.2025"),
                     "swt Profil a, validTo has expired:  14.06.2025"},
        DocumentCase{"EndsBeforeStart", Table("a", Action{}, "01.01.2031", "31.12.2030"),
                     "swt Profil a, validTo has expired:  31.12.2030"},
        DocumentCase{"IsoDate", Table("a", Action{}, "2024-01-01"),
                     "date is not valid: 2024-01-01"},
        DocumentCase{"ShortDate", Table("a", Action{}, "1.1.2024"), "date is not valid: 1.1.2024"},
        DocumentCase{"NoSuchDay", Table("a", Action{}, "31.02.2024"),
                     "invalid local time: 2024-02-31T00:00:00"},
        DocumentCase{"IdWithSlash", Table("a/b", Action{}), "invalid switchtable id: a/b"},
        DocumentCase{"IdWithBlank", Table("a b", Action{}), "invalid switchtable id: a b"},
        DocumentCase{"IdTooLong", Table(std::string(65, 'a'), Action{}),
                     "invalid switchtable id: " + std::string(65, 'a')},
        DocumentCase{"NoId", "<switchtable validFrom=\"01.01.2024\"><x/></switchtable>",
                     "object Id not found"},
        DocumentCase{"NoValidFrom", "<switchtable id=\"a\"><x/></switchtable>",
                     "value validFrom not found"},
        DocumentCase{"NoChildren", "<switchtable id=\"a\" validFrom=\"01.01.2024\"/>",
                     "no child nodes in swt-profile"},
        DocumentCase{"HandlerWithoutType",
                     "<switchtable id=\"a\" validFrom=\"01.01.2024\"><switch-handler "
                     "priority=\"1\"><Action/></switch-handler></switchtable>",
                     "Attribute type in switch-handler section is missing"},
        DocumentCase{"HandlerWithoutChild",
                     "<switchtable id=\"a\" validFrom=\"01.01.2024\"><switch-handler "
                     "type=\"relay_s1\"/></switchtable>",
                     "section switch-handler has no child"},
        DocumentCase{"ActionWithoutAttributes",
                     "<switchtable id=\"a\" validFrom=\"01.01.2024\"><switch-handler "
                     "type=\"relay_s1\"><Action type=\"on\"/></switch-handler></switchtable>",
                     "Properties of action section are missing"},
        DocumentCase{"ActionWithoutChildren",
                     "<switchtable id=\"a\" validFrom=\"01.01.2024\"><switch-handler "
                     "type=\"relay_s1\"><Action type=\"on\" duration=\"inf\" "
                     "activationDelay=\"\"/></switch-handler></switchtable>",
                     "invalid paramter for minutes: "},
        DocumentCase{"OtherVersion",
                     "<switchtable version=\"2\" id=\"a\" validFrom=\"01.01.2024\"/>",
                     "ccKmbRelaysSwtProfile invalid xml version 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes one accepted table through both written forms. The input carries no version attribute,
// while the XML output must have version 1; validTo was not given and must not appear.
TEST_F(SwtClock, FormsOfAStoredTable) {
    std::string error;
    bool ok = false;
    auto* profile = Read(Table("t7", Action{}), error, ok);
    ASSERT_TRUE(ok) << error;
    xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
    // Serialize adds the table below the node it is given, so a throwaway root is needed. This is
    // also why the result is searched for a substring instead of being compared as a whole.
    xmlNode* node = xmlNewNode(nullptr, BAD_CAST "x");
    xmlDocSetRootElement(doc, node);
    ASSERT_TRUE(profile->Serialize(node, ""));
    const std::string xml = xml::xmlDocToString(doc);
    xmlFreeDoc(doc);
    EXPECT_NE(
        std::string::npos,
        xml.find("<switchtable version=\"1\" id=\"t7\" validFrom=\"01.01.2024\"><switch-handler "
                 "type=\"relay_s1\" priority=\"2\"><Action type=\"on\" duration=\"30m\" "
                 "activationDelay=\"0s\"><Minutes>0</Minutes><Hours>6</Hours><Days>*</"
                 "Days><Months>*</Months><Weekday>1-5</Weekday></Action>"))
        << xml;

    // The second half covers the byte form: written from the profile, read into a fresh object,
    // then compared by text form and by number of handlers.
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(profile->Serialize(buffer));
    // Lives on the stack and so is not released, unlike the profile that came from the factory.
    kmb::ccKmbRelaysSwtProfile read;
    fwk::cSerializeBuffer in(buffer.Data(), buffer.Size());
    ASSERT_TRUE(read.Deserialize(in));
    EXPECT_EQ(profile->ToString("SI"), read.ToString("SI"));
    EXPECT_EQ(1u, read.GetHandlers().size());
    profile->Release();
}

// Fills the object through its setters without any check, so a bad value such as "6;x" reaches the
// server, which has to refuse it itself. The tests hand the list over with the request and do not
// free it, so each request needs a new one.
fwk::s_list_iserialize* Posted(const std::string& id, const std::string& hours = "6") {
    auto* profile = new kmb::ccKmbRelaysSwtProfile(id);
    profile->SetValidFrom("01.01.2024");
    fwk::s_swt_switchhandler handler;
    handler.type = "relay_w1";
    fwk::s_swt_action action;
    action.type = "off";
    action.duration = "inf";
    action.minutes = "0";
    action.hours = hours;
    action.days = "*";
    action.months = "*";
    action.weekday = "*";
    handler.actions.push_back(action);
    profile->GetHandlers().push_back(handler);
    auto* list = new fwk::s_list_iserialize;
    list->push_back(profile);
    return list;
}

// The list is not empty but holds an object of another type. The server answers "no Object in
// request", the same as if there were nothing usable in it.
fwk::s_list_iserialize* OtherObject() {
    auto* list = new fwk::s_list_iserialize;
    list->push_back(new kmb::ccKmbRelayProfile("7"));
    return list;
}

// The one pair the fixture accepts, passed as query parameters of the POST.
const std::map<std::string, std::string> kLogin{{"user", "operator"}, {"password", "secret"}};

// One story in a fixed order: refused logins leave nothing behind, refused content neither, then a
// table is stored, announced again on request and removed. Later steps rely on the state left by
// earlier ones.
TEST(SwitchTableProfile, LoginStoreAnnounceAndRemove) {
    RelayFixture fixture;
    ASSERT_TRUE(fixture.started);
    fwk::cClock::Set(kNowMs);
    RelayFixture::Answer answer;
    // No credentials, a wrong password, an unknown user and a malformed name must all give the
    // same reason, so the answer does not reveal which part was wrong. Four failures stay below
    // the five that lead to a lockout; a longer list could make the later logins fail.
    for (const auto& query : std::vector<std::map<std::string, std::string>>{
             {},
             {{"user", "operator"}, {"password", "wrong"}},
             {{"user", "nobody"}, {"password", "secret"}},
             {{"user", "operator/.."}, {"password", "secret"}}}) {
        answer = fixture.Ask("POST", kSwt + "7", query, Posted("7"));
        EXPECT_FALSE(answer.success);
        EXPECT_EQ("user or password not accepted", answer.reason);
    }
    // Shows that the refused posts had no effect: nothing is stored under the id and the host was
    // told nothing.
    EXPECT_EQ("object not found", fixture.Ask("GET", kSwt + "7").reason);
    EXPECT_TRUE(fixture.relayHost.told.empty());

    // The login is right here, so the refusal comes from the content: the path names table 7 while
    // the object carries id 8.
    EXPECT_EQ("objectid mismatch with content",
              fixture.Ask("POST", kSwt + "7", kLogin, Posted("8")).reason);
    // A table that passes no check does not get in by its byte form either.
    EXPECT_EQ("invalid paramter for hours: 6;x",
              fixture.Ask("POST", kSwt + "7", kLogin, Posted("7", "6;x")).reason);

    answer = fixture.Ask("POST", kSwt + "7", kLogin, Posted("7"));
    ASSERT_TRUE(answer.success) << answer.reason;
    // Exactly one announcement, so the refused posts above added none. Nothing follows the dash
    // because Posted sets no validTo.
    EXPECT_EQ((std::vector<std::string>{"table 7 01.01.2024- 1"}), fixture.relayHost.told);
    EXPECT_EQ((std::vector<std::string>{"ccKmbRelaysSwtProfile:7"}),
              fixture.Ask("GET", kSwt + "7").ids);
    EXPECT_EQ((std::vector<std::string>{"7"}), fixture.Ask("GET", kSwt).ids);

    // The host asks for the stored tables.
    fixture.relayHost.told.clear();
    std::string error;
    EXPECT_TRUE(fixture.processor->RequestRelaysSwt(error));
    EXPECT_EQ((std::vector<std::string>{"table 7 01.01.2024- 1"}), fixture.relayHost.told);

    // The relay manager's clean-up removes it through an internal DELETE.
    fixture.relayHost.told.clear();
    EXPECT_TRUE(fixture.processor->CleanupSwtProfile("7", error)) << error;
    EXPECT_EQ((std::vector<std::string>{"deleted 7"}), fixture.relayHost.told);
    // A second removal finds nothing, which proves that the clean-up deleted the stored table and
    // did not just notify the host.
    EXPECT_EQ("object not found", fixture.Ask("DELETE", kSwt + "7").reason);
    EXPECT_EQ("no Object in request",
              fixture.Ask("POST", kSwt + "7", kLogin, OtherObject()).reason);
    EXPECT_EQ((std::vector<std::string>{"ccKmbRelaysSwt:swt"}),
              fixture.Ask("GET", "/pux/kmb/cls/relays/swt").ids);
    EXPECT_EQ("verb DELETE not supported", fixture.Ask("DELETE", "/pux/kmb/cls/relays/swt").reason);
}

// A login asked for by a HAN user, the user of its certificate.
RelayFixture::Answer LoginAs(RelayFixture& fixture, const std::string& requester,
                             const std::string& user, const std::string& password) {
    // Goes through Send and Collect to name the requester. It always posts table 7, so a
    // successful login also stores that table.
    return fixture.Collect(fixture.Send(
        "POST", kSwt + "7", {{"user", user}, {"password", password}}, Posted("7"), requester));
}

// A failed login is an error (and so an audit record) with the user's name and never
// the password; guessing locks out the HAN user who guesses, for a minute, and nobody
// else.
TEST(SwitchTableProfile, FailedLoginsAreTracedAndGuessingLocksTheRequesterOut) {
    RelayFixture fixture;
    ASSERT_TRUE(fixture.started);
    fwk::cClock::Set(kNowMs);
    fwktest::TraceCapture traces;
    // The failures fall at 0, 1, 2, 3 and 4 seconds, and the clock stands at 5 when the loop ends.
    // The times expected further down depend on this spacing.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ("user or password not accepted",
                  LoginAs(fixture, "viewer", "operator", "guess-" + std::to_string(i)).reason);
        fwk::cClock::Advance(1000);
    }
    EXPECT_EQ("too many failed logins, try again later",
              LoginAs(fixture, "viewer", "operator", "secret").reason)
        << "the right password too, while the requester is locked out";
    EXPECT_EQ("too many failed logins, try again later",
              LoginAs(fixture, "viewer", "nobody", "x").reason)
        << "whatever user it names";
    EXPECT_TRUE(LoginAs(fixture, "emt", "operator", "secret").success)
        << "another HAN user is not locked out";
    // The name holds an escape character and a line break, to see how the trace shows them.
    EXPECT_EQ("user or password not accepted", LoginAs(fixture, "emt", "a\x1b\nb", "x").reason);

    int failed = 0;
    int locked = 0;
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        // All wrong passwords for "operator" share the prefix guess-, so one search finds any of
        // them in any entry. The next check keeps raw line breaks and escape characters out, since
        // a line break could make one entry look like two.
        EXPECT_EQ(entry.text.find("guess-"), std::string::npos) << entry.text;
        EXPECT_EQ(entry.text.find_first_of("\n\x1b"), std::string::npos) << entry.text;
        if (entry.id == "717" && entry.level == 1) {
            // The comparison adds 1 on a match and 0 otherwise. Naming the user leaves out the
            // failed login under the odd name, so the total is the five guesses.
            failed += entry.text.find("user athorization failed:user or password not accepted, "
                                      "user: \"operator\"") != std::string::npos;
        }
        if (entry.id == "718") {
            EXPECT_EQ(1, entry.level);
            // The 56 seconds follow from the spacing: the fifth failure comes 4 seconds after the
            // first, and 60 - 4 = 56 remain until the first leaves the window.
            EXPECT_EQ("swtProfile logins of HAN user viewer refused after 5 failed logins within "
                      "60 s, for 56 s",
                      entry.text);
            ++locked;
        }
    }
    EXPECT_EQ(5, failed);
    EXPECT_EQ(1, locked) << "the lock is told once";
    EXPECT_TRUE(std::any_of(traces.Entries().begin(), traces.Entries().end(), [](const auto& e) {
        return e.id == "717" && e.text.find("user: \"a\\x1b\\x0ab\"") != std::string::npos;
    })) << "a name of any other form is shown quoted and escaped";

    // The oldest failure leaves the window: one more try.
    fwk::cClock::Advance(56000);
    EXPECT_TRUE(LoginAs(fixture, "viewer", "operator", "secret").success);
}

// A HAN user's count of failures cannot be walked around: not by guessing under other
// names, not by a login that succeeds in between, not by other requesters filling the
// guard (a count inside its window is never dropped to make room). Each case guesses as
// a HAN user of its own, so the cases also hold when run in one process.
struct WalkAround {
    // Used for the test name and also inside the names of the HAN users, which keeps the counts of
    // the cases apart.
    const char* name;
    // Between the fourth and the fifth wrong password for "operator" by `guesser`.
    std::function<void(RelayFixture&, const std::string& guesser)> between;
};

// Found by gtest when it prints a parameter. Without it the struct would be printed as raw bytes,
// since it has no output operator.
void PrintTo(const WalkAround& c, std::ostream* out) {
    *out << c.name;
}

class SwitchTableLoginGuard : public testing::TestWithParam<WalkAround> {};

// The clock is set once and never advanced, so no failure can leave the window during the test.
// Four failures, the detour and a fifth guess must end in a lockout; a detour that cleared or lost
// the count would let the right password through.
TEST_P(SwitchTableLoginGuard, CannotBeWalkedAround) {
    RelayFixture fixture;
    ASSERT_TRUE(fixture.started);
    fwk::cClock::Set(kNowMs);
    const std::string guesser = std::string("guesser-") + GetParam().name;
    const std::string other = std::string("other-") + GetParam().name;
    // Another HAN user, with a count of its own from before: once the guard is full,
    // requesters it meets for the first time share one count.
    EXPECT_FALSE(LoginAs(fixture, other, "operator", "typo").success);
    // Four failures are one short of the limit, so these must still get the ordinary refusal.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ("user or password not accepted",
                  LoginAs(fixture, guesser, "operator", "guess-" + std::to_string(i)).reason);
    }
    GetParam().between(fixture, guesser);
    // One more guess for the same user, then the right password: refused.
    EXPECT_FALSE(LoginAs(fixture, guesser, "operator", "guess-4").success);
    EXPECT_EQ("too many failed logins, try again later",
              LoginAs(fixture, guesser, "operator", "secret").reason);
    // The other HAN user with the right password is served.
    EXPECT_TRUE(LoginAs(fixture, other, "operator", "secret").success);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchTableLoginGuard,
    testing::Values(
        WalkAround{"FailuresUnderOtherNames",
                   [](RelayFixture& fixture, const std::string& guesser) {
                       // The very first of these is already the fifth failure. The answers are
                       // ignored because their reason changes along the way.
                       for (int i = 0; i < 300; ++i) {
                           LoginAs(fixture, guesser, "made-up-" + std::to_string(i), "x");
                       }
                   }},
        WalkAround{"ASuccessInBetween",
                   [](RelayFixture& fixture, const std::string& guesser) {
                       // If this success reset the count, the next wrong guess would be the first
                       // instead of the fifth, and the right password after it would be accepted.
                       EXPECT_TRUE(LoginAs(fixture, guesser, "operator", "secret").success);
                   }},
        // Last: it leaves the guard full.
        WalkAround{
            "FailuresOfOtherRequesters",
            [](RelayFixture& fixture, const std::string& /*guesser*/) {
                // Each requester is new and fails once, so each would need a count of its own. If
                // the guard dropped the guesser's four failures to make room, the next guess would
                // start again at one and the lockout would not come.
                for (int i = 0; i < 300; ++i) {
                    EXPECT_FALSE(
                        LoginAs(fixture, "requester-" + std::to_string(i), "nobody", "x").success);
                }
            }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
