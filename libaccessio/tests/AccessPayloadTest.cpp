// The access service's sixteen payloads: registration, byte forms, the version trace,
// copies and text forms.
#include "accessio/RoleAddChangeRequest.h"
#include "accessio/RoleAddChangeResponse.h"
#include "accessio/RoleDeleteRequest.h"
#include "accessio/RoleDeleteResponse.h"
#include "accessio/RoleValidateRequest.h"
#include "accessio/RoleValidateResponse.h"
#include "accessio/UserAddChangeRequest.h"
#include "accessio/UserAddChangeResponse.h"
#include "accessio/UserDeleteRequest.h"
#include "accessio/UserDeleteResponse.h"
#include "accessio/UserInfoRequest.h"
#include "accessio/UserInfoResponse.h"
#include "accessio/UserValidatePasswordRequest.h"
#include "accessio/UserValidatePasswordResponse.h"
#include "accessio/UserValidateRequest.h"
#include "accessio/UserValidateResponse.h"

#include "fwk/GC.h"
#include "fwk/cObjectFactory.h"
#include "fwktest/Bytes.h"
#include "fwktest/TraceCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace accessIO;

namespace {

using Held = std::unique_ptr<fwk::ISerialize, void (*)(fwk::ISerialize*)>;
// Takes over a payload and gives it back through Release(), not delete, when the handle goes out
// of scope. A null pointer is accepted, so a factory result can be wrapped first and compared with
// nullptr afterwards.
Held Hold(fwk::ISerialize* object) {
    return Held(object, [](fwk::ISerialize* held) {
        if (held != nullptr) {
            held->Release();
        }
    });
}

// Priority 4 and a granted, exclusive right differ from what a new Role starts with (255, nothing
// granted), so a role replaced by a default one on the way changes the bytes that the tests
// compare.
Role SampleRole() {
    Role role("EMT", true);
    role.SetPriority(4);
    role.SetUserRight(Relay_GetStatus_Allowed, Granted, Exclusive);
    return role;
}

// The password text "pa55" is what the round-trip test searches for in the text forms. Another
// password here needs the same change there, or that search would pass without checking anything.
User SampleUser() {
    User user("anna");
    user.SetFullUserName("Anna Berg");
    user.SetRoleName("ADMIN");
    user.SetPassword("pa55");
    user.SetUserRight(Relay_Switch_Allowed, Granted);
    return user;
}

// Works for any response type that has SetResponseValue and SetReason. The result is a raw pointer
// because the table's make functions return fwk::ISerialize*; it has an owner only once the caller
// passes it to Hold.
template <typename T> T* Verdict(bool value, const char* reason) {
    auto* response = new T();
    response->SetResponseValue(value);
    response->SetReason(reason);
    return response;
}

// The row holds a function instead of a ready object, so each test gets an instance of its own to
// read into and release. An empty shortText switches off the comparison with a literal short text;
// the rows that carry a whole Role or User use it.
struct PayloadCase {
    const char* type;
    std::function<fwk::ISerialize*()> make; // filled with sample values
    const char* shortText;                  // ToString("SI")
};

// GoogleTest finds this function by argument-dependent lookup and uses it in failure messages.
// Without it a row would be printed as raw bytes.
void PrintTo(const PayloadCase& c, std::ostream* out) {
    *out << c.type;
}

// Taken from the records' own ToString, so a test that expects these strings checks only what a
// payload writes around its record, not the wording of the record itself.
const std::string kRoleText = SampleRole().ToString("SI");
const std::string kUserText = SampleUser().ToString("SI");

// The type string of a row does four jobs: key for the factory, prefix of the long text form,
// prefix of the version trace and name of the test instance. A new row needs the exact registered
// name, and GoogleTest requires instance names to be unique and free of blanks and punctuation.
const PayloadCase kPayloads[] = {
    {"ccRoleAddChangeRequest",
     [] {
         auto* request = new ccRoleAddChangeRequest();
         request->SetRole(SampleRole());
         request->SetRequestUser(fwk::s_string("admin"));
         return request;
     },
     ""},
    {"ccRoleAddChangeResponse", [] { return Verdict<ccRoleAddChangeResponse>(true, "ok"); },
     "ccRoleAddChangeResponse: response-value=truereason=ok"},
    {"ccRoleDeleteRequest",
     [] {
         auto* request = new ccRoleDeleteRequest();
         request->SetRoleName("EMT");
         return request;
     },
     "ccRoleDeleteRequest: rolename=EMT"},
    {"ccRoleDeleteResponse", [] { return Verdict<ccRoleDeleteResponse>(false, "in use"); },
     "ccRoleDeleteResponse: response-value=false reason=in use"},
    {"ccRoleValidateRequest",
     [] {
         auto* request = new ccRoleValidateRequest();
         request->SetRole(SampleRole());
         return request;
     },
     ""},
    {"ccRoleValidateResponse", [] { return Verdict<ccRoleValidateResponse>(true, ""); },
     "ccRoleValidateResponse: response-value=true reason="},
    {"ccUserAddChangeRequest",
     [] {
         auto* request = new ccUserAddChangeRequest();
         request->SetUser(SampleUser());
         request->SetRequestUser(fwk::s_string("admin"));
         return request;
     },
     ""},
    {"ccUserAddChangeResponse", [] { return Verdict<ccUserAddChangeResponse>(false, "no"); },
     "ccUserAddChangeResponse: response-value=falsereason=no"},
    {"ccUserDeleteRequest",
     [] {
         auto* request = new ccUserDeleteRequest();
         request->SetUserName("anna");
         return request;
     },
     "ccUserDeleteRequest: username=anna"},
    {"ccUserDeleteResponse", [] { return Verdict<ccUserDeleteResponse>(true, "gone"); },
     "ccUserDeleteResponse: response-value=true reason=gone"},
    {"ccUserInfoRequest",
     [] {
         auto* request = new ccUserInfoRequest();
         request->setUserName("anna");
         return request;
     },
     "ccUserInfoRequest: UserName=anna"},
    {"ccUserInfoResponse",
     [] {
         auto* response = new ccUserInfoResponse();
         response->setUser(SampleUser());
         response->setUserExists(true);
         return response;
     },
     ""},
    {"ccUserValidateRequest",
     [] {
         auto* request = new ccUserValidateRequest();
         request->SetUser(SampleUser());
         return request;
     },
     ""},
    {"ccUserValidateResponse", [] { return Verdict<ccUserValidateResponse>(false, "bad name"); },
     "ccUserValidateResponse: response-value=false reason=bad name"},
    {"ccUserValidatePasswordRequest",
     [] {
         auto* request = new ccUserValidatePasswordRequest();
         request->SetUser("anna");
         request->SetPassword("pa55");
         return request;
     },
     "ccUserValidatePasswordRequest: user=anna password=*****"},
    {"ccUserValidatePasswordResponse",
     [] { return Verdict<ccUserValidatePasswordResponse>(true, "100%"); },
     "ccUserValidatePasswordResponse: response-value=true reason=100%"},
};

class Payload : public testing::TestWithParam<PayloadCase> {};

TEST_P(Payload, IsRegisteredAndRoundTripsThroughTheFactory) {
    const PayloadCase& c = GetParam();
    Held sent = Hold(c.make());
    EXPECT_EQ(sent->TypeName(), c.type);
    EXPECT_EQ(sent->Version(), 1);
    // Created from the name alone, so this fails for a type the factory does not know. The ASSERT
    // after it ends the test before a null pointer could be dereferenced.
    Held empty = Hold(fwk::cObjectFactory::CreateObject(c.type));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(fwk::GC::Contains(empty.get()));
    EXPECT_EQ(empty->TypeName(), c.type);

    fwk::cSerializeBuffer bytes;
    // The Deserialize call below is given no type name, so the bytes written here must themselves
    // tell the factory which class to create.
    ASSERT_TRUE(fwk::cObjectFactory::Serialize(*sent, bytes));
    Held read = Hold(fwk::cObjectFactory::Deserialize(bytes));
    ASSERT_NE(read, nullptr);
    // Comparing byte forms covers values that the text forms mask, such as the password.
    EXPECT_EQ(fwktest::HexOf(*read), fwktest::HexOf(*sent));
    EXPECT_EQ(read->ToString("SI"), sent->ToString("SI"));
    if (*c.shortText != '\0') {
        EXPECT_EQ(sent->ToString("SI"), c.shortText);
    }
    // Any other format gives the long form.
    EXPECT_EQ(sent->ToString("").rfind(std::string("typeinfo=") + c.type + " ", 0), 0u);
    // With start position 0, rfind can match only at the very beginning, so a result of 0 means
    // "starts with". The blank at the end of the pattern makes sure the whole type name was
    // written and not a longer one.
    EXPECT_EQ(sent->ToString("x").rfind(std::string("typeinfo=") + c.type + " ", 0), 0u);
    // No text form shows a password.
    EXPECT_EQ(sent->ToString("SI").find("pa55"), std::string::npos);
    EXPECT_EQ(sent->ToString("").find("pa55"), std::string::npos);

    // None has an XML form.
    xmlNode* node = nullptr;
    std::string error;
    EXPECT_FALSE(sent->Serialize(node, "x"));
    EXPECT_FALSE(read->Deserialize(node, error));
    EXPECT_EQ(error, "Deserialize(xml) not implemented");
}

// A read that meets an unknown version has to stop before it touches a field. The byte form taken
// beforehand is the proof: it must be the same after the failed read.
TEST_P(Payload, OtherVersionIsTracedAndChangesNothing) {
    const PayloadCase& c = GetParam();
    Held object = Hold(c.make());
    const std::string before = fwktest::HexOf(*object);
    std::string hex = before;
    // The hex text has two digits per byte and a blank between bytes. Replacing the first two
    // characters turns the header 01 00 into 02 00, which is version 2 with the low byte first.
    hex.replace(0, 2, "02");
    fwk::cSerializeBuffer bytes = fwktest::FromHex(hex);
    // Created right before the read, so the count of one below covers just what this Deserialize
    // traces.
    fwktest::TraceCapture traces;
    EXPECT_FALSE(object->Deserialize(bytes));
    EXPECT_EQ(fwktest::HexOf(*object), before);
    ASSERT_EQ(traces.Entries().size(), 1u);
    EXPECT_EQ(traces.Entries()[0].module, "ACCESSIO");
    EXPECT_EQ(traces.Entries()[0].id, "103");
    EXPECT_EQ(traces.Entries()[0].level, 1);
    EXPECT_EQ(traces.Entries()[0].text, std::string(c.type) + "::Deserialize invalid version 2");

    // Only the low 8 bits count.
    hex.replace(0, 5, "01 05");
    // The five characters replaced are both header bytes. 01 05 is 0x0501, and its low byte 1 is
    // the accepted version. The buffer is filled anew so that the result does not depend on where
    // the failed read stopped.
    bytes = fwktest::FromHex(hex);
    EXPECT_TRUE(object->Deserialize(bytes));
}

INSTANTIATE_TEST_SUITE_P(All, Payload, testing::ValuesIn(kPayloads),
                         [](const testing::TestParamInfo<PayloadCase>& info) {
                             return std::string(info.param.type);
                         });

TEST(PayloadTest, RecordShapesWriteTheirRecordsText) {
    // No requesting user is set here, so the expected text has two blanks in a row: one on each
    // side of the empty name.
    ccRoleAddChangeRequest role;
    role.SetRole(SampleRole());
    EXPECT_EQ(role.ToString("SI"), "ccRoleAddChangeRequest: requestUser:  " + kRoleText);
    ccUserValidateRequest user;
    user.SetUser(SampleUser());
    EXPECT_EQ(user.ToString("SI"), "ccUserValidateRequest: " + kUserText);
    EXPECT_EQ(user.ToString(""), "typeinfo=ccUserValidateRequest " + SampleUser().ToString(""));
    ccUserInfoResponse info;
    EXPECT_EQ(info.ToString("SI"),
              "ccUserInformationResponse: " + User().ToString("SI") + " userexits: false");
    EXPECT_EQ(ccUserInfoRequest().ToString(""), "typeinfo=ccUserInfoRequest UserName=");
    // The five asterisks appear although no password was set, so the text does not reveal whether
    // there is one.
    EXPECT_EQ(ccUserValidatePasswordRequest().ToString(""),
              "typeinfo=ccUserValidatePasswordRequest user= password=*****");
    EXPECT_EQ(ccRoleAddChangeResponse().ToString(""),
              "typeinfo=ccRoleAddChangeResponse response-value=falsereason=");
}

// Each value carries its own two-byte header: a bool takes three bytes (01 00 and the value), an
// empty string six (01 00 and a four-byte length of 0). That makes 2 + 3 + 6 = 11 bytes for the
// default response.
TEST(PayloadTest, DefaultsAndEmptyRequestUserAreWritten) {
    // Header, false, empty reason.
    EXPECT_EQ(fwktest::HexOf(ccUserDeleteResponse()), "01 00 01 00 00 01 00 00 00 00 00");
    // Header, then an empty requesting user before the role.
    EXPECT_EQ(fwktest::HexOf(ccRoleAddChangeRequest()).rfind("01 00 01 00 00 00 00 00 01 00", 0),
              0u);
    ccUserInfoResponse info;
    // The flag comes after the user and is false by default, hence the closing 01 00 00.
    EXPECT_EQ(fwktest::HexOf(info), "01 00 " + fwktest::HexOf(User()) + " 01 00 00");
}

TEST(PayloadTest, CopiesKeepEveryField) {
    ccUserAddChangeRequest request;
    request.SetUser(SampleUser());
    request.SetRequestUser(fwk::s_string("admin"));
    ccUserAddChangeRequest copy(request);
    ccUserAddChangeRequest assigned;
    assigned = request;
    EXPECT_EQ(fwktest::HexOf(copy), fwktest::HexOf(request));
    EXPECT_EQ(fwktest::HexOf(assigned), fwktest::HexOf(request));
    // The byte comparison shows equal data; this shows that the copied digest still works for
    // checking a password.
    EXPECT_TRUE(assigned.GetUser().ValidatePassword("pa55"));

    ccRoleDeleteResponse response;
    response.SetResponseValue(true);
    response.SetReason("done");
    ccRoleDeleteResponse other;
    other = response;
    // The temporary is copied from an object that was itself assigned, so the value has to survive
    // both the assignment and the copy constructor.
    EXPECT_TRUE(ccRoleDeleteResponse(other).GetResponseValue());
    EXPECT_EQ(ccRoleDeleteResponse(other).GetReason(), "done");

    ccUserValidatePasswordRequest password;
    password.SetUser("anna");
    password.SetPassword("pa55");
    ccUserValidatePasswordRequest passwordCopy;
    passwordCopy = password;
    EXPECT_EQ(ccUserValidatePasswordRequest(passwordCopy).GetPassword(), "pa55");
}

TEST(PayloadTest, PartReadsKeepWhatWasRead) {
    // An add-or-change request cut inside its user keeps the requesting user read.
    ccUserAddChangeRequest sent;
    sent.SetUser(SampleUser());
    sent.SetRequestUser(fwk::s_string("admin"));
    std::string hex = fwktest::HexOf(sent);
    // The requesting user is written before the user, and half of the text reaches well past it,
    // so the cut falls inside the user record. That record must then stay at its defaults.
    fwk::cSerializeBuffer bytes = fwktest::FromHex(hex.substr(0, hex.size() / 2));
    ccUserAddChangeRequest read;
    EXPECT_FALSE(read.Deserialize(bytes));
    EXPECT_EQ(read.GetRequestUser(), "admin");
    EXPECT_EQ(read.GetUser().GetUserName(), "");

    // A user info request takes the record read, even a failed one.
    ccUserInfoRequest info;
    info.setUserName("old");
    // The name announces five bytes (05 00 00 00) but only one, 61, follows. The old name is lost
    // all the same: the field ends up empty.
    bytes = fwktest::FromHex("01 00 01 00 05 00 00 00 61");
    EXPECT_FALSE(info.Deserialize(bytes));
    EXPECT_EQ(info.getUserName(), "");

    // A password check cut in its password keeps the user name only.
    ccUserValidatePasswordRequest check;
    check.SetPassword("kept");
    // The user name is complete: length 1, then 62, which is "b". The password announces nine
    // bytes and has one. Here the failed field keeps its earlier value, unlike the name in the
    // user info request above.
    bytes = fwktest::FromHex("01 00 01 00 01 00 00 00 62 01 00 09 00 00 00 78");
    EXPECT_FALSE(check.Deserialize(bytes));
    EXPECT_EQ(check.GetUser(), "b");
    EXPECT_EQ(check.GetPassword(), "kept");
}

} // namespace
