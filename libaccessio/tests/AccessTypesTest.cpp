// Rights, right sets, roles and users: combination rules, effective rights, password
// digests, and the byte, XML and text forms with their error texts.
#include "accessio/accessio.h"

#include "fwk/cSHA_256.h"
#include "fwk/s_string.h"
#include "fwk/s_data.h"
#include "fwk/s_bool.h"
#include "fwk/s_basic_int.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cPropertyList.h"
#include "fwktest/Bytes.h"
#include "fwktest/TraceCapture.h"
#include "treekit/xml.h"

#include <gtest/gtest.h>

#include <memory>

using namespace accessIO;

namespace {

// Lets the tables below spell a right with two bools in place of the two enums.
UserRight Right(RightIdEnum id, bool granted, bool exclusive) {
    return UserRight(id, granted ? Granted : NotGranted, exclusive ? Exclusive : NotExclusive);
}

// "<id>:<granted><exclusive>", e.g. "0:10".
std::string Flags(const UserRight& right) {
    // The id is printed as a number, so a right outside the table can be shown too: a default
    // UserRight gives "3:00".
    return std::to_string(right.GetRightId()) + ":" + (right.GetGranted() == Granted ? "1" : "0") +
           (right.IsExclusive() ? "1" : "0");
}

// Walks the slots by index and prints the id stored in each right, not the index, so a right filed
// in the wrong slot is visible in the text. With three slots, a new set gives "0:00 1:00 2:00".
std::string Flags(const UserRightSet& set) {
    std::string text;
    for (int id = 0; id < kRightSlots; ++id) {
        text += (id > 0 ? " " : "") + Flags(set.GetUserRight(static_cast<RightIdEnum>(id)));
    }
    return text;
}

// A parsed document whose root element is handed to a reader.
struct XmlDoc {
    // The parse result is owned here and freed with xmlFreeDoc. Nodes belong to their document, so
    // this object must outlive any node pointer taken from Root().
    explicit XmlDoc(const std::string& text) : doc(xml::xmlParseSafe(text), xmlFreeDoc) {}
    // If parsing gave no document this returns null, which the readers answer with "no xml node".
    xmlNode* Root() const { return doc ? xmlDocGetRootElement(doc.get()) : nullptr; }
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc;
};

// What a writer gives, as text.
template <typename T> std::string XmlOf(const T& object, const char* name = nullptr) {
    xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
    // The name "x" is a placeholder. The writer renames the node it is given, either to its own
    // element name when name is null or to the name passed in.
    xmlNode* root = xmlNewNode(nullptr, BAD_CAST "x");
    // From here on the document owns the root, so the single xmlFreeDoc below releases both.
    xmlDocSetRootElement(doc, root);
    EXPECT_TRUE(object.Serialize(root, name));
    const std::string text = xml::xmlDocToString(doc);
    xmlFreeDoc(doc);
    // Drops the first line, which is the XML declaration, so the expected texts can start with the
    // element itself.
    return text.substr(text.find('\n') + 1);
}

// The result is written in the form that Flags gives, so one string checks the id, the granted
// flag and the exclusive flag together.
struct CombineCase {
    const char* name;
    UserRight a;
    UserRight b;
    bool plus; // + or -
    const char* result;
};

void PrintTo(const CombineCase& c, std::ostream* out) {
    *out << c.name;
}

class Combine : public testing::TestWithParam<CombineCase> {};

// The operands are compared with their state before the operation as well: combining must return a
// new right and leave the left one as it was.
TEST_P(Combine, FollowsTheTable) {
    const CombineCase& c = GetParam();
    const UserRight before = c.a;
    EXPECT_EQ(Flags(c.plus ? c.a + c.b : c.a - c.b), c.result);
    EXPECT_EQ(Flags(c.a), Flags(before));
}

const RightIdEnum kSwitch = Relay_Switch_Allowed;
const RightIdEnum kStatus = Relay_GetStatus_Allowed;

// The rows give the rule in order of precedence. An exclusive right operand decides outright, for
// minus too: 0:00 - 0:11 is 0:11. Failing that, an exclusive left operand stands. With two plain
// rights, plus grants if either side does, and minus grants only if the left side does and the
// right side does not. The id comes from the left: 1:10 - 0:00 is 1:10.
INSTANTIATE_TEST_SUITE_P(
    Rights, Combine,
    testing::Values(CombineCase{"ExclusiveRightOperandDecides", Right(kSwitch, true, false),
                                Right(kSwitch, false, true), true, "0:01"},
                    CombineCase{"ExclusiveLeftWinsOverPlainRight", Right(kSwitch, false, true),
                                Right(kSwitch, true, false), true, "0:01"},
                    CombineCase{"BothExclusiveRightDecides", Right(kSwitch, true, true),
                                Right(kSwitch, false, true), true, "0:01"},
                    CombineCase{"PlainGrantedPlusNot", Right(kSwitch, true, false),
                                Right(kSwitch, false, false), true, "0:10"},
                    CombineCase{"PlainNotPlusNot", Right(kSwitch, false, false),
                                Right(kSwitch, false, false), true, "0:00"},
                    CombineCase{"GrantedMinusGranted", Right(kSwitch, true, false),
                                Right(kSwitch, true, false), false, "0:00"},
                    CombineCase{"GrantedMinusNot", Right(kSwitch, true, false),
                                Right(kSwitch, false, false), false, "0:10"},
                    CombineCase{"MinusExclusiveGrantedRightDecides", Right(kSwitch, false, false),
                                Right(kSwitch, true, true), false, "0:11"},
                    CombineCase{"ResultKeepsLeftId", Right(kStatus, true, false),
                                Right(kSwitch, false, false), false, "1:10"}),
    [](const testing::TestParamInfo<CombineCase>& info) { return std::string(info.param.name); });

// Only the lowest bit of the granted value counts: 3 is binary 11 and means granted, 2 is binary
// 10 and means not granted. An exclusive value of 2 counts as not exclusive. SetGranted leaves the
// exclusive flag alone, as the last two checks show.
TEST(UserRightTest, DefaultsConstructorAndGrantedBit) {
    EXPECT_EQ(Flags(UserRight()), "3:00");
    EXPECT_EQ(Flags(UserRight(kStatus, static_cast<UserRightRightEnum>(3),
                              static_cast<UserRightExclusiveEnum>(2))),
              "1:10");
    UserRight right = Right(kSwitch, false, true);
    right.SetGranted(static_cast<UserRightRightEnum>(3));
    EXPECT_EQ(Flags(right), "0:11");
    right.SetGranted(static_cast<UserRightRightEnum>(2));
    EXPECT_EQ(Flags(right), "0:01");
}

TEST(UserRightSetTest, SlotsCombineIndexByIndexAndIdsOutsideTouchNothing) {
    // The constructor argument is the exclusive flag given to the rights in the set; none of them
    // starts as granted.
    UserRightSet a(false);
    EXPECT_EQ(Flags(a), "0:00 1:00 2:00");
    EXPECT_EQ(Flags(UserRightSet(true)), "0:01 1:01 2:01");
    a.SetUserRight(kSwitch, Granted, NotExclusive);
    a.SetUserRight(kStatus, Granted, NotExclusive);
    UserRightSet b(false);
    b.SetUserRight(Right(kStatus, true, false));
    b.SetUserRight(Relay_SetConfig_Allowed, Granted, NotExclusive);
    // Slot by slot, a is 10 10 00 and b is 00 10 10. Plus gives 10 10 10. Minus clears slot 1,
    // which both sides grant, and leaves slot 2 not granted, because b can take away only what a
    // has.
    EXPECT_EQ(Flags(a + b), "0:10 1:10 2:10");
    EXPECT_EQ(Flags(a - b), "0:10 1:00 2:00");

    // Three ids outside the slots: No_Right is 3, one past the last slot, 1000 is far above and -1
    // is below. Each write must be ignored and must not land in a neighbouring slot.
    a.SetUserRight(No_Right, Granted, Exclusive);
    a.SetUserRight(Right(static_cast<RightIdEnum>(1000), true, true));
    a.SetUserRight(static_cast<RightIdEnum>(-1), Granted, Exclusive);
    EXPECT_EQ(Flags(a), "0:10 1:10 2:00");
    // Reading outside the slots is allowed and gives a default right, id 3 with nothing set.
    EXPECT_EQ(Flags(a.GetUserRight(static_cast<RightIdEnum>(7))), "3:00");
}

TEST(UserTest, EffectiveRightsTakeTheRolesRightsAndPriority) {
    User user("anna");
    user.SetUserRight(kSwitch, Granted);
    // With no role attached the effective user is the user itself, byte for byte.
    EXPECT_EQ(fwktest::HexOf(user.GetEffectiveRigths()), fwktest::HexOf(user));

    Role role("EMT", true);
    role.SetUserRight(kStatus, Granted, NotExclusive);
    role.SetUserRight(kSwitch, NotGranted, Exclusive);
    // The role is a local object passed by address, so it stays owned by the test and must be
    // alive whenever the effective rights are worked out.
    user.SetRolePtr(&role);
    const User effective = user.GetEffectiveRigths();
    // This is user plus role. Slot 0: the role's exclusive refusal beats the user's plain grant,
    // 10 + 01 = 01. Slot 1: the role's grant is added, 00 + 10 = 10. The priority 255 is the
    // role's, which was left at its starting value.
    EXPECT_EQ(Flags(effective.GetUserRightSet()), "0:01 1:10 2:00");
    EXPECT_EQ(effective.GetPriority(), 255);
    EXPECT_EQ(effective.GetUserName(), "anna");
    // The combination goes into the returned User; the rights of the original are still its own,
    // so a later change of role starts from them.
    EXPECT_EQ(Flags(user.GetUserRightSet()), "0:10 1:00 2:00");
}

TEST(UserTest, PasswordIsVerifiedByASaltedSlowDigest) {
    // The iteration count is a property read by name. It is removed at the end of the test so that
    // later tests in the same process do not run with this value.
    fwk::fwkProperties().SetStringForKey("access.hash-iterations", "1000");
    User user("anna");
    // Before a password is set nothing validates, not even the empty string. A new user therefore
    // cannot be checked in with a blank password.
    EXPECT_FALSE(user.ValidatePassword(""));
    EXPECT_FALSE(user.ValidatePassword("Secret"));
    user.SetPassword("Secret");
    fwk::cData sha;
    ASSERT_TRUE(fwk::cSHA_256().GetHash(std::string("Secret"), sha));
    EXPECT_NE(user.GetPasswordDigest(), sha);
    // Being unequal to the plain SHA-256 is not enough: the search also rules out a digest that
    // merely wraps the plain hash in other bytes.
    EXPECT_EQ(user.GetPasswordDigest().ToByteString().find(sha.ToByteString()), std::string::npos);
    EXPECT_FALSE(user.HasUnsaltedDigest());
    EXPECT_TRUE(user.ValidatePassword("Secret"));
    // The wrong passwords are close ones: the last letter differs, then only the case of the first
    // letter, then nothing is given at all.
    EXPECT_FALSE(user.ValidatePassword("Secreu"));
    EXPECT_FALSE(user.ValidatePassword("secret"));
    EXPECT_FALSE(user.ValidatePassword(""));
    // Salted: the same password gives another digest.
    User other("bert");
    other.SetPassword("Secret");
    EXPECT_NE(other.GetPasswordDigest(), user.GetPasswordDigest());

    // A copy keeps the digest; the text and XML forms never show the password.
    const User copy(user);
    EXPECT_TRUE(copy.ValidatePassword("Secret"));
    EXPECT_EQ(copy.ToString("").find("Secret"), std::string::npos);
    EXPECT_EQ(XmlOf(copy).find("Secret"), std::string::npos);
    fwk::fwkProperties().RemoveKey("access.hash-iterations");
}

// A user stored by an older release, with the bare SHA-256 of the password.
TEST(UserTest, AnOldUnsaltedDigestStillChecksAndIsKnownForOld) {
    // Instead of SetPassword, which would produce a salted digest, the test computes the plain
    // hash itself and builds the user's byte form by hand around it.
    fwk::cData sha;
    ASSERT_TRUE(fwk::cSHA_256().GetHash(std::string("Secret"), sha));
    fwk::cSerializeBuffer bytes;
    const User blank;
    // A blank user supplies the version header. The fields must then follow in the exact order
    // that User::Deserialize reads them, since the bytes carry no field names.
    ASSERT_TRUE(blank.SerializeVersion(bytes));
    // User name, full name and company name.
    for (const char* text : {"anna", "", ""}) {
        ASSERT_TRUE(fwk::s_string(text).Serialize(bytes));
    }
    ASSERT_TRUE(fwk::s_bool(false).Serialize(bytes));
    ASSERT_TRUE(fwk::s_string("EMT").Serialize(bytes));
    // The stored password text is left empty, so the checks below can succeed only through the
    // digest in the next field.
    ASSERT_TRUE(fwk::s_string("").Serialize(bytes));
    ASSERT_TRUE(fwk::s_data(sha).Serialize(bytes));
    // The extra parentheses are needed because the macro would otherwise take the comma between
    // the template arguments as a separator of its own arguments.
    ASSERT_TRUE((fwk::s_basic_int<unsigned char, 1>(0).Serialize(bytes)));
    ASSERT_TRUE(UserRightSet().Serialize(bytes));
    User old;
    ASSERT_TRUE(old.Deserialize(bytes));
    EXPECT_TRUE(old.HasUnsaltedDigest());
    EXPECT_TRUE(old.ValidatePassword("Secret"));
    EXPECT_FALSE(old.ValidatePassword("secret"));
}

// SetPassword changes two things, the text and the digest, while reading XML changes only the
// text. After the read GetPassword and ValidatePassword therefore answer for different passwords,
// and code that wants a new password to take effect has to call SetPassword.
TEST(UserTest, XmlPasswordSetsTheTextAloneAndTheDigestStays) {
    User user("anna");
    user.SetPassword("old");
    XmlDoc doc("<user-profile version=\"1\"><password>new</password></user-profile>");
    xmlNode* node = doc.Root();
    std::string reason;
    ASSERT_TRUE(user.Deserialize(node, reason)) << reason;
    EXPECT_EQ(user.GetPassword(), "new");
    EXPECT_TRUE(user.ValidatePassword("old"));
    EXPECT_FALSE(user.ValidatePassword("new"));

    // A written profile read back holds the mask, the digest unchanged.
    XmlDoc written(XmlOf(user));
    // The earlier reader may have used the node variable, so it is pointed at the root of the new
    // document before the second read.
    node = written.Root();
    ASSERT_TRUE(user.Deserialize(node, reason)) << reason;
    EXPECT_EQ(user.GetPassword(), "*****");
    EXPECT_TRUE(user.ValidatePassword("old"));
}

// The record is pinned byte by byte because stored data depends on the layout. Each value has a
// two-byte header and numbers have the low byte first. A right takes nine bytes: id with header
// (6) and flags with header (3). In the flags byte 1 is granted and 2 is exclusive, so right 1
// ends in 03. The set has no header before its count.
TEST(ByteFormTest, RoleIsExactlyItsFieldsInOrder) {
    Role role("CLS", true);
    role.SetPriority(7);
    role.SetUserRight(kStatus, Granted, Exclusive);
    EXPECT_EQ(fwktest::HexOf(role),
              "01 00 "                       // header
              "01 00 03 00 00 00 43 4C 53 "  // role name
              "01 00 01 "                    // system-defined
              "01 00 07 "                    // priority
              "01 00 03 00 00 00 "           // count
              "01 00 00 00 00 00 01 00 00 "  // right 0
              "01 00 01 00 00 00 01 00 03 "  // right 1
              "01 00 02 00 00 00 01 00 00"); // right 2
}

TEST(ByteFormTest, UserAndRoleRoundTrip) {
    User user("anna");
    user.SetFullUserName("Anna Berg");
    user.SetCompanyName("Stadtwerk");
    user.SetSystemDefined(true);
    user.SetRoleName("ADMIN");
    user.SetPassword("pa55");
    user.SetUserRight(Relay_SetConfig_Allowed, Granted);
    User read;
    fwk::cSerializeBuffer bytes = fwktest::FromHex(fwktest::HexOf(user));
    ASSERT_TRUE(read.Deserialize(bytes));
    EXPECT_EQ(fwktest::HexOf(read), fwktest::HexOf(user));
    // The byte form carries the password text itself, whereas the XML form writes a mask, so only
    // this form brings the text back.
    EXPECT_EQ(read.GetPassword(), "pa55");
    EXPECT_TRUE(read.ValidatePassword("pa55"));
    EXPECT_EQ(read.ToString("SI"), user.ToString("SI"));

    Role role("EMT", false);
    role.SetPriority(3);
    role.SetUserRight(kSwitch, Granted, Exclusive);
    Role readRole;
    bytes = fwktest::FromHex(fwktest::HexOf(role));
    ASSERT_TRUE(readRole.Deserialize(bytes));
    EXPECT_EQ(readRole.ToString("SI"), role.ToString("SI"));
}

struct SetBytesCase {
    const char* name;
    const char* hex; // after the set's start
    bool result;
    const char* flags;
};

void PrintTo(const SetBytesCase& c, std::ostream* out) {
    *out << c.name;
}

// The rows differ only in the bytes read and in what is left in the set afterwards, including
// after a failed read.
class SetBytes : public testing::TestWithParam<SetBytesCase> {};

// The set starts with right 0 granted; each form is read over it.
TEST_P(SetBytes, ReadsAsManyRightsAsAnnouncedWithinTheTable) {
    UserRightSet set(false);
    set.SetUserRight(kSwitch, Granted, NotExclusive);
    fwk::cSerializeBuffer bytes = fwktest::FromHex(GetParam().hex);
    // The version is passed in by the caller because a set has no header of its own in the byte
    // form; the record around it has already read one.
    EXPECT_EQ(set.Deserialize(1, bytes), GetParam().result);
    EXPECT_EQ(Flags(set), GetParam().flags);
}

// Rights are stored one at a time under their own id, so those read before a failure remain. In
// IdNoRightFails right 1 is granted, then id 3 stops the read, leaving 1:10 and the result false.
// A count of zero or below (FF FF FF FF is -1) reads nothing and succeeds. A count of 7F FF FF FF
// with a single right behind it stores that right and fails on the next.
INSTANTIATE_TEST_SUITE_P(
    Forms, SetBytes,
    testing::Values(
        SetBytesCase{"CountZero", "01 00 00 00 00 00", true, "0:10 1:00 2:00"},
        SetBytesCase{"CountNegative", "01 00 FF FF FF FF", true, "0:10 1:00 2:00"},
        SetBytesCase{"OneRightByItsId", "01 00 01 00 00 00 01 00 02 00 00 00 01 00 03", true,
                     "0:10 1:00 2:11"},
        SetBytesCase{"LaterSameIdReplaces",
                     "01 00 02 00 00 00 01 00 01 00 00 00 01 00 01 01 00 01 00 00 00 01 00 02",
                     true, "0:10 1:01 2:00"},
        SetBytesCase{"IdNoRightFails",
                     "01 00 02 00 00 00 01 00 01 00 00 00 01 00 01 01 00 03 00 "
                     "00 00 01 00 01",
                     false, "0:10 1:10 2:00"},
        SetBytesCase{"IdFarOutsideFails", "01 00 01 00 00 00 01 00 E8 03 00 00 01 00 01", false,
                     "0:10 1:00 2:00"},
        SetBytesCase{"NegativeIdFails", "01 00 01 00 00 00 01 00 FF FF FF FF 01 00 01", false,
                     "0:10 1:00 2:00"},
        SetBytesCase{"CountBeyondTheBytes", "01 00 FF FF FF 7F 01 00 01 00 00 00 01 00 01", false,
                     "0:10 1:10 2:00"},
        SetBytesCase{"Truncated", "01 00 01 00 00 00 01 00 01 00", false, "0:10 1:00 2:00"}),
    [](const testing::TestParamInfo<SetBytesCase>& info) { return std::string(info.param.name); });

TEST(ByteFormTest, OtherVersionsAreTracedAndChangeNothing) {
    Role role("EMT", false);
    // Version 2, followed by a well-formed role name "X". If the version were not checked first,
    // the role would take that name and the check on "EMT" would fail.
    fwk::cSerializeBuffer bytes = fwktest::FromHex("02 00 01 00 01 00 00 00 58");
    fwktest::TraceCapture traces;
    EXPECT_FALSE(role.Deserialize(bytes));
    ASSERT_EQ(traces.Entries().size(), 1u);
    EXPECT_EQ(traces.Entries()[0].module, "SERVICE");
    EXPECT_EQ(traces.Entries()[0].id, "903");
    EXPECT_EQ(traces.Entries()[0].text, "Role::Deserialize invalid version 2");
    EXPECT_EQ(role.GetRoleName(), "EMT");

    User user("anna");
    // 05 01 is 0x0105; the trace reports 5 because only the low byte is looked at.
    bytes = fwktest::FromHex("05 01");
    EXPECT_FALSE(user.Deserialize(bytes));
    // The capture already holds the role's trace, so the newest entry is the one to look at.
    EXPECT_EQ(traces.Entries().back().text, "User::Deserialize invalid version 5");
    EXPECT_EQ(user.GetUserName(), "anna");

    // Only the low 8 bits count.
    Role written("X", false);
    std::string hex = fwktest::HexOf(written);
    hex.replace(0, 5, "01 07");
    // 01 07 is 0x0701. The low byte is 1, so the role is accepted whatever the high byte holds.
    bytes = fwktest::FromHex(hex);
    EXPECT_TRUE(role.Deserialize(bytes));
    EXPECT_EQ(role.GetRoleName(), "X");
}

TEST(ByteFormTest, RoleKeepsItsScalarsWhenTheRightsFail) {
    Role role("EMT", false);
    Role other("CLS", true);
    std::string hex = fwktest::HexOf(other);
    // Three rights of nine bytes with three characters each make 81 characters. HexOf puts no
    // blank at the end, so the role's 149 characters shrink to 68, which is 23 whole bytes. The
    // count of three is still there, but no right follows it.
    hex = hex.substr(0, hex.size() - 3 * 9 * 3); // cut into the rights
    fwk::cSerializeBuffer bytes = fwktest::FromHex(hex);
    EXPECT_FALSE(role.Deserialize(bytes));
    // The name, the system-defined flag and the priority come before the rights in the bytes and
    // were readable, yet the role must not take them over until the rights have been read too.
    EXPECT_EQ(role.GetRoleName(), "EMT");
    EXPECT_FALSE(role.GetSystemDefined());
}

// One row serves both a single right and a set; the root element in the xml text decides which of
// them is read.
struct XmlCase {
    const char* name;
    const char* xml;
    bool result;
    const char* reason;
    const char* flags; // of the set read into, which starts as right 0 granted
};

void PrintTo(const XmlCase& c, std::ostream* out) {
    *out << c.name;
}

class RightXml : public testing::TestWithParam<XmlCase> {};

TEST_P(RightXml, ReadsIntoTheSet) {
    UserRightSet set(false);
    set.SetUserRight(kSwitch, Granted, NotExclusive);
    XmlDoc doc(GetParam().xml);
    xmlNode* node = doc.Root();
    // Filled beforehand so that it shows what a reader does with the reason: the rows that succeed
    // expect it to be emptied, the failing ones expect it replaced.
    std::string reason = "earlier";
    // Only a user-right root goes to the reader of a single right. Other roots go to the set,
    // including the wrong element "rights", which the set has to refuse by name.
    if (xml::xmlNodeGetName(node) == "user-right") {
        UserRight right;
        EXPECT_EQ(right.Deserialize(node, reason), GetParam().result);
        if (GetParam().result) {
            // A single right does not touch the set by itself, so it is stored only after a
            // successful read; after a failure the flags must be those from the start.
            set.SetUserRight(right);
        }
    } else {
        EXPECT_EQ(set.Deserialize(node, reason), GetParam().result);
    }
    EXPECT_EQ(reason, GetParam().reason);
    EXPECT_EQ(Flags(set), GetParam().flags);
}

// The granted attribute is required and exclusive may be missing. Only the exact text "true" sets
// a flag, so "TRUE" and "yes" read as false without an error. Children of a set are stored as they
// are read: in SetWithTextChild right 1 is granted and stays so, although the text after it makes
// the read fail. Whitespace between elements is skipped and not treated as such a text.
INSTANTIATE_TEST_SUITE_P(
    Forms, RightXml,
    testing::Values(
        XmlCase{"Right",
                "<user-right granted=\"true\" exclusive=\"true\">Relay_SetConfig_Allowed"
                "</user-right>",
                true, "", "0:10 1:00 2:11"},
        XmlCase{"RightWithoutExclusive",
                "<user-right granted=\"true\">Relay_GetStatus_Allowed"
                "</user-right>",
                true, "", "0:10 1:10 2:00"},
        XmlCase{"UpperCaseTrueIsNotGranted",
                "<user-right granted=\"TRUE\" exclusive=\"yes\">Relay_GetStatus_Allowed"
                "</user-right>",
                true, "", "0:10 1:00 2:00"},
        XmlCase{"RightWithoutGranted", "<user-right>Relay_GetStatus_Allowed</user-right>", false,
                "granted not found", "0:10 1:00 2:00"},
        XmlCase{"NoRightIsRefused", "<user-right granted=\"true\">No_Right</user-right>", false,
                "right-name not found", "0:10 1:00 2:00"},
        XmlCase{"UnknownName", "<user-right granted=\"true\">Relay_Melt</user-right>", false,
                "right-name not found", "0:10 1:00 2:00"},
        XmlCase{"SetOfTwoChangesTwo",
                "<user-right-set><user-right granted=\"false\">Relay_Switch_Allowed</user-right>"
                "<user-right granted=\"true\">Relay_SetConfig_Allowed</user-right>"
                "</user-right-set>",
                true, "", "0:00 1:00 2:10"},
        XmlCase{"SetWithTextChild",
                "<user-right-set><user-right granted=\"true\">Relay_GetStatus_Allowed</user-right>"
                "x</user-right-set>",
                false, "wrong xml node: text", "0:10 1:10 2:00"},
        XmlCase{"IndentationIsNoContent",
                "<user-right-set>\n  <user-right granted=\"true\">Relay_GetStatus_Allowed"
                "</user-right>\n</user-right-set>",
                true, "", "0:10 1:10 2:00"},
        XmlCase{"SetWithOtherElement", "<user-right-set><right/></user-right-set>", false,
                "wrong xml node: right", "0:10 1:00 2:00"},
        XmlCase{"SetEmpty", "<user-right-set/>", false, "no child elements in xml node",
                "0:10 1:00 2:00"},
        XmlCase{"SetWrongElement", "<rights><user-right/></rights>", false,
                "wrong xml node: rights", "0:10 1:00 2:00"}),
    [](const testing::TestParamInfo<XmlCase>& info) { return std::string(info.param.name); });

TEST(XmlFormTest, WritersNameTheirElementsAndMaskThePassword) {
    // The writer puts out No_Right for a default right, although the reader refuses that name. A
    // right written like this cannot be read back.
    EXPECT_EQ(XmlOf(UserRight()), "<user-right granted=\"false\" exclusive=\"false\">No_Right"
                                  "</user-right>\n");
    Role role("EMT", false);
    role.SetUserRight(kSwitch, Granted, NotExclusive);
    EXPECT_EQ(XmlOf(role),
              "<role-profile version=\"1\"><role-name>EMT</role-name>"
              "<system-defined>false</system-defined><priority>255</priority><user-right-set>"
              "<user-right granted=\"true\" exclusive=\"false\">Relay_Switch_Allowed</user-right>"
              "<user-right granted=\"false\" exclusive=\"false\">Relay_GetStatus_Allowed"
              "</user-right><user-right granted=\"false\" exclusive=\"false\">"
              "Relay_SetConfig_Allowed</user-right></user-right-set></role-profile>\n");
    User user("anna");
    user.SetPassword("geheim");
    // The second argument replaces the name of the outermost element only; the elements inside
    // keep theirs.
    const std::string text = XmlOf(user, "profile");
    // In the expected text user-right-set follows directly after the password, so neither the
    // digest nor a priority is part of a user's XML. Only the beginning is compared, since the
    // rights are covered by the role text above.
    EXPECT_EQ(text.rfind("<profile version=\"1\"><user-name>anna</user-name><full-user-name>"
                         "</full-user-name><company-name></company-name><system-defined>false"
                         "</system-defined><role-name></role-name>"
                         "<password>*****</password><user-right-set>",
                         0),
              0u)
        << text;
    xmlNode* none = nullptr;
    // A writer fills a node that the caller supplies and does not create one, so a null node gives
    // false.
    EXPECT_FALSE(user.Serialize(none, nullptr));
}

// Role and User rows share one table, and the user flag picks the object that is read into. The
// expected text is also given for failing rows, because a failed read may have changed part of the
// object.
struct ProfileCase {
    const char* name;
    bool user; // user-profile, else role-profile
    const char* xml;
    bool result;
    const char* reason;
    const char* text; // ToString("SI") after the read
};

void PrintTo(const ProfileCase& c, std::ostream* out) {
    *out << c.name;
}

class ProfileXml : public testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileXml, ReadsChildByChild) {
    const ProfileCase& c = GetParam();
    XmlDoc doc(c.xml);
    xmlNode* node = doc.Root();
    // The profile rows that succeed expect this text to be left standing, unlike the readers of
    // rights, which empty it. A caller therefore has to go by the result and not by whether the
    // reason is empty.
    std::string reason = "earlier";
    Role role("OLD", false);
    User user("old");
    // The cast gives both branches the common base type, without which the conditional would not
    // compile. Role and User are both read through the same interface from here on.
    fwk::ISerialize& object = c.user ? static_cast<fwk::ISerialize&>(user) : role;
    EXPECT_EQ(object.Deserialize(node, reason), c.result);
    EXPECT_EQ(reason, c.reason);
    // Everything from " UserRightSet" on is cut off, so the rows need to state only the fields
    // before the rights.
    EXPECT_EQ(object.ToString("SI").substr(0, object.ToString("SI").find(" UserRightSet")), c.text);
}

// Children take effect in document order, so a later failure keeps the earlier ones: in
// RolePriorityNotANumber the name is already EMT when "abc" is refused. A priority of 300 is 256 +
// 44 and is stored as 44. An unknown child is ignored by a role but ends the read of a user.
// Another version returns false without giving a reason. The reason from a single right is passed
// up through the set to the user.
INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileXml,
    testing::Values(
        ProfileCase{"RolePriorityKeepsLow8Bits", false,
                    "<role-profile><role-name>EMT</role-name><priority>300</priority>"
                    "<extra/></role-profile>",
                    true, "earlier", "role-name=EMT system-defined=false priority=44"},
        ProfileCase{"RolePriorityNotANumber", false,
                    "<role-profile><role-name>EMT</role-name><priority>abc</priority>"
                    "</role-profile>",
                    false, "priority invalid", "role-name=EMT system-defined=false priority=255"},
        ProfileCase{"RoleSystemDefinedInvalid", false,
                    "<role-profile><system-defined>yes</system-defined></role-profile>", false,
                    "system-defined invalid", "role-name=OLD system-defined=false priority=255"},
        ProfileCase{"RoleWithoutChildren", false, "<role-profile/>", false,
                    "no child elements in xml node",
                    "role-name=OLD system-defined=false priority=255"},
        ProfileCase{"RoleOtherVersion", false,
                    "<role-profile version=\"2\"><role-name>EMT</role-name></role-profile>", false,
                    "earlier", "role-name=OLD system-defined=false priority=255"},
        ProfileCase{"UserFields", true,
                    "<user-profile><user-name>bert</user-name><full-user-name>Bert B"
                    "</full-user-name><company-name>GmbH</company-name><system-defined>true"
                    "</system-defined><role-name>EMT</role-name></user-profile>",
                    true, "earlier",
                    "user-name=bert full-user-name=Bert B company-name=GmbH system-defined=true "
                    "role-name=EMT"},
        ProfileCase{"UserUnknownChildAfterAName", true,
                    "<user-profile><user-name>bert</user-name><extra/></user-profile>", false,
                    "unknown xml node",
                    "user-name=bert full-user-name= company-name= system-defined=false role-name="},
        ProfileCase{"UserRightSetFailure", true,
                    "<user-profile><user-right-set><user-right>Relay_Switch_Allowed</user-right>"
                    "</user-right-set></user-profile>",
                    false, "granted not found",
                    "user-name=old full-user-name= company-name= system-defined=false role-name="}),
    [](const testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

TEST(XmlFormTest, NoNodeAndVersionTrace) {
    Role role;
    xmlNode* none = nullptr;
    std::string reason;
    EXPECT_FALSE(role.Deserialize(none, reason));
    EXPECT_EQ(reason, "no xml node");
    UserRight right;
    EXPECT_FALSE(right.Deserialize(none, reason));
    EXPECT_EQ(reason, "no xml node");

    fwktest::TraceCapture traces;
    // 258 is 0x102. The low 8 bits are 2, which is the version refused and the number shown in the
    // trace.
    XmlDoc doc("<user-profile version=\"258\"><user-name>x</user-name></user-profile>");
    xmlNode* node = doc.Root();
    User user;
    reason = "earlier";
    EXPECT_FALSE(user.Deserialize(node, reason));
    // A wrong version is reported in the trace alone; the caller's reason text is not touched.
    EXPECT_EQ(reason, "earlier");
    ASSERT_EQ(traces.Entries().size(), 1u);
    EXPECT_EQ(traces.Entries()[0].text, "User::Deserialize invalid version 2");
    EXPECT_EQ(user.GetUserName(), "");
}

TEST(TextFormTest, RoleAndUserTexts) {
    // A new role still lists its three rights, since the slots exist from the start and are merely
    // not granted.
    const Role role;
    EXPECT_EQ(role.ToString("SI"),
              "role-name= system-defined=false priority=255 UserRightSet: "
              "rightName='Relay_Switch_Allowed' rightGranted=false rightExclusive=false "
              "rightName='Relay_GetStatus_Allowed' rightGranted=false rightExclusive=false "
              "rightName='Relay_SetConfig_Allowed' rightGranted=false rightExclusive=false");
    EXPECT_EQ(role.ToString("").rfind("typeinfo=Role role-name=", 0), 0u);
    // "hex" is no special format: the long form comes for this text just as for the empty one.
    EXPECT_EQ(role.ToString("hex").rfind("typeinfo=Role role-name=", 0), 0u);
    // A single right has no typeinfo prefix even in the format that gives a role or a user its
    // long form.
    EXPECT_EQ(UserRight().ToString(""),
              "rightName='No_Right' rightGranted=false rightExclusive=false");
    // An id outside the enum is kept as it is and shown as 'unknown', apart from No_Right, which
    // has a name of its own. The granted flag is still reported.
    EXPECT_EQ(Right(static_cast<RightIdEnum>(99), true, false).ToString(""),
              "rightName='unknown' rightGranted=true rightExclusive=false");
    User user("anna");
    user.SetPassword("geheim");
    EXPECT_EQ(user.ToString("").rfind("typeinfo=User user-name=anna full-user-name= ", 0), 0u);
    EXPECT_EQ(user.ToString("").find("geheim"), std::string::npos);
}

} // namespace
