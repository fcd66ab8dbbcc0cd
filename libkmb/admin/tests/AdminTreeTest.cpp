// The administration nodes in the processor's tree, against a host that records
// what it is asked.
#include "TestTree.h"

#include "kmb/ccKmbHan.h"
#include "kmb/ccKmbLog.h"
#include "kmb/ccKmbNetwork.h"
#include "kmb/ccKmbPux.h"
#include "kmb/ccKmbPuxUser.h"
#include "kmb/ccKmbSm.h"
#include "kmb/ccKmbSmCert.h"
#include "kmb/ccKmbSmGenerateGz.h"
#include "kmb/ccKmbSystemTime.h"
#include "kmb/ccKmbUser.h"

#include "accessio/UserAddChangeRequest.h"
#include "accessio/UserDeleteRequest.h"
#include "board/board.h"
#include "fwk/GC.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSHA_256.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_data.h"
#include "fwk/s_string.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"
#include "fwktest/TempDir.h"
#include "fwktest/TraceCapture.h"
#include "secureio/ccSecurityContext.h"
#include "treekit/xml.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using kmbtest::ProcessorFixture;

// Every host operation the administration nodes call, as one line each.
class RecordingHost : public kmbtest::TestHost {
public:
    std::string GetDeviceId() override { return deviceId; }
    bool ValidateHanSession(const std::string& id, const std::string&, const std::string& protocol,
                            bool enable, unsigned short port, const fwk::s_socket_addr& address,
                            const std::string&, std::string& error) override {
        calls.push_back("ValidateHanSession " + id + " " + protocol + " " +
                        (enable ? "on " : "off ") + std::to_string(port) + " " +
                        address.ToString(""));
        // One member steers the answers of this host: while refusal is empty the request is
        // accepted, and any text in it refuses the request and becomes the reported error.
        error = refusal;
        return refusal.empty();
    }
    void SetHanSession(const std::string& id, const std::string&, const std::string&, bool,
                       unsigned short, const fwk::s_socket_addr&, const std::string&) override {
        // Records just the id. What the values were can be seen from the Validate line that comes
        // before it.
        calls.push_back("SetHanSession " + id);
    }
    void RemoveHanSession(const std::string& id) override {
        calls.push_back("RemoveHanSession " + id);
    }
    bool ValidateLogProfile(const std::string& id, int maxCount, std::string& error) override {
        calls.push_back("ValidateLogProfile " + id + " " + std::to_string(maxCount));
        error = refusal;
        return refusal.empty();
    }
    void SetLogProfile(const std::string& id, int maxCount) override {
        calls.push_back("SetLogProfile " + id + " " + std::to_string(maxCount));
    }
    bool ClearLog(const fwk::s_uuid&, secureIO::ccSecurityContext*, const std::string& id,
                  std::string& error) override {
        calls.push_back("ClearLog " + id);
        error = refusal;
        return refusal.empty();
    }
    void QueryLog(const fwk::s_uuid& tid, secureIO::ccSecurityContext*, const std::string& id,
                  fwk::s_map_string_string* query) override {
        // Kept so that a test can play the host's later answer, which has to carry the id of the
        // request it belongs to.
        lastTid = tid;
        // A null query is recorded as empty text, which leaves a blank at the end of the line.
        calls.push_back("QueryLog " + id + " " + (query != nullptr ? query->ToString("") : ""));
    }
    bool ValidateNetworkInterface(const std::string& id, bool enable, const std::string& mode,
                                  const fwk::s_socket_addr& ip4, const fwk::s_socket_addr&,
                                  const fwk::s_socket_addr& gateway, const fwk::s_socket_addr& dns1,
                                  const fwk::s_socket_addr& dns2, std::string& error) override {
        // The unnamed address between ip4 and gateway is left out of the line, so four addresses
        // follow the mode: ip4, gateway, dns1 and dns2.
        calls.push_back("ValidateNetworkInterface " + id + (enable ? " on " : " off ") + mode +
                        " " + ip4.ToString("") + " " + gateway.ToString("") + " " +
                        dns1.ToString("") + " " + dns2.ToString(""));
        error = refusal;
        return refusal.empty();
    }
    void SetNetworkInterface(const std::string& id, bool, const std::string&,
                             const fwk::s_socket_addr&, const fwk::s_socket_addr&,
                             const fwk::s_socket_addr&, const fwk::s_socket_addr&,
                             const fwk::s_socket_addr&) override {
        calls.push_back("SetNetworkInterface " + id);
    }
    bool ValidateUser(const std::string& id, const std::string& role, const std::string& password,
                      const std::string& algo, const fwk::cData&, std::string& error) override {
        // The password is recorded as the host receives it, which lets a test tell a restored
        // password from the mask. An empty algo leaves a blank at the end.
        calls.push_back("ValidateUser " + id + " " + role + " " + password + " " + algo);
        error = refusal;
        return refusal.empty();
    }
    void SetUser(const std::string& id, const std::string&, const std::string&, const std::string&,
                 const fwk::cData&) override {
        calls.push_back("SetUser " + id);
    }
    void RemoveUser(const std::string& id) override { calls.push_back("RemoveUser " + id); }
    bool SendPuxUserAddChangeRequest(const fwk::s_uuid&, accessIO::ccUserAddChangeRequest* request,
                                     std::string& error) override {
        // The quotes make empty values visible: an unchanged password shows up as password ''.
        calls.push_back("UserAddChange by '" + request->GetRequestUser().str() + "' " +
                        request->GetUser().GetUserName() + " password '" +
                        request->GetUser().GetPassword() + "'");
        // The request arrives with a reference that this method has to give back, on refusal as
        // well. Everything needed from it is read beforehand.
        request->Release();
        error = refusal;
        return refusal.empty();
    }
    bool SendPuxUserDeleteRequest(const fwk::s_uuid&, accessIO::ccUserDeleteRequest* request,
                                  std::string& error) override {
        // The name is recorded before the release, after which the request must not be touched.
        calls.push_back("UserDelete " + request->GetUserName());
        request->Release();
        error = refusal;
        return refusal.empty();
    }
    void SystemTimeChanged(const std::string& localTime) override {
        // There is no id to keep, because the processor does not wait for an answer to this call.
        calls.push_back("SystemTimeChanged " + localTime);
    }
    void QuerySystemStatus(const fwk::s_uuid& tid, const std::string& scope) override {
        lastTid = tid;
        calls.push_back("QuerySystemStatus " + scope);
    }
    void QuerySystemConfig(const fwk::s_uuid& tid, const std::string& name) override {
        lastTid = tid;
        calls.push_back("QuerySystemConfig " + name);
    }
    void ChangeSystemConfig(const fwk::s_uuid& tid, const std::string& name,
                            const std::string& value) override {
        lastTid = tid;
        calls.push_back("ChangeSystemConfig " + name + "=" + value);
    }
    void QueryUpdateStatus(const fwk::s_uuid& tid, fwk::s_map_string_string* query) override {
        lastTid = tid;
        calls.push_back("QueryUpdateStatus " + (query != nullptr ? query->ToString("") : ""));
    }
    bool RebootSystem(const fwk::s_uuid&, fwk::s_map_string_string* query,
                      std::string& error) override {
        // No id is kept here: a reboot is decided by the return value, so no test has to answer it
        // later.
        calls.push_back("RebootSystem " + (query != nullptr ? query->ToString("") : ""));
        error = refusal;
        return refusal.empty();
    }
    void GenerateGzCsr(const fwk::s_uuid& tid, const fwk::s_data& pin, const fwk::s_data&,
                       const fwk::s_data&, const fwk::s_data&) override {
        lastTid = tid;
        // Of the four values just the pin is recorded, as plain characters.
        calls.push_back("GenerateGzCsr " + pin.GetData().ToByteString());
    }
    void ImportGzCert(const fwk::s_uuid& tid, const fwk::s_data& tls, const fwk::s_data&,
                      const fwk::s_data&) override {
        lastTid = tid;
        calls.push_back("ImportGzCert " + tls.GetData().ToByteString());
    }
    void ImportConfig(const fwk::s_uuid& tid, fwk::s_map_string_string* query) override {
        lastTid = tid;
        calls.push_back("ImportConfig " + (query != nullptr ? query->ToString("") : ""));
    }
    void GetChallenge(const fwk::s_uuid& tid) override {
        lastTid = tid;
        calls.push_back("GetChallenge");
    }
    void GenerateBzCsr(const fwk::s_uuid& tid, const fwk::cData& auth) override {
        lastTid = tid;
        // The bytes arrive decoded, so the query parameter YXV0aA== is recorded as "auth".
        calls.push_back("GenerateBzCsr " + auth.ToByteString());
    }

    std::string deviceId = "box-7";
    std::string refusal;
    std::vector<std::string> calls;
    // Holds the id of the latest asynchronous request alone. A test with two requests under way
    // must copy the first id before the second one reaches the host.
    fwk::s_uuid lastTid;
};

// The profile folders under test read and write these tables, so they have to exist before the
// first request.
const char* const kTables[] = {"hanprofiles",  "logprofiles",     "networkprofiles",
                               "userprofiles", "puxuserprofiles", "puxroleprofiles"};

// A processor with the whole administration tree, its tables, and a board folder.
class AdminTree : public testing::Test {
protected:
    // The fixture is built on the address of host, which works because host is declared before it:
    // members are constructed in the order of declaration and destroyed in reverse, so the host
    // outlives the processor.
    AdminTree() : fixture(&host) {
        // The property is global to the process. The destructor removes it, so that a later test
        // does not find the path of a folder that is already gone.
        fwk::fwkProperties().SetStringForKey("board.dir", m_board.Path());
        for (const char* table : kTables) {
            // After the first failure no further table is created and ready stays false. Tests
            // check it with ASSERT_TRUE, because a fatal assertion cannot be used in a
            // constructor.
            ready = ready && kmbtest::CreateProfileTable(*fixture.processor, table);
        }
    }
    ~AdminTree() override { fwk::fwkProperties().RemoveKey("board.dir"); }

    // A body as a HAN peer posts it, read by its class's XML reader.
    template <typename T> fwk::s_list_iserialize* Body(const std::string& xml) {
        xmlDoc* doc = xml::xmlParseSafe(xml);
        xmlNode* node = xmlDocGetRootElement(doc);
        auto* object = new T;
        std::string error;
        // An EXPECT, since ASSERT needs a function without a result. A body that fails to read is
        // reported, and the list is still returned to the caller.
        EXPECT_TRUE(object->Deserialize(node, error)) << error;
        // The document can go at once, as the object no longer needs its nodes after reading.
        xmlFreeDoc(doc);
        auto* list = new fwk::s_list_iserialize;
        list->push_back(object);
        return list;
    }
    std::string Xml(const fwk::ISerialize& object) {
        xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
        // The element needs some name at first. Serialize is called with a null name and replaces
        // "x" by the name of the object's class, such as "pux" or "time".
        xmlNode* node = xmlNewNode(nullptr, BAD_CAST "x");
        xmlDocSetRootElement(doc, node);
        object.Serialize(node, nullptr);
        std::string text = xml::xmlDocToString(doc);
        xmlFreeDoc(doc);
        // Cuts off the XML declaration: two characters for "?>" and one for the line break after
        // it. The line break at the end of the text stays, so expected strings end in \n.
        return text.substr(text.find("?>") + 3);
    }
    // Gives null unless the answer holds exactly one object and that object is a T, so one check
    // covers a missing list, a wrong count and a wrong class. The object is not handed over: it
    // has to be used while the answer still exists.
    template <typename T> T* Only(const ProcessorFixture::Answer& answer) {
        return answer.objects != nullptr && answer.objects->size() == 1
                   ? dynamic_cast<T*>(answer.objects->front())
                   : nullptr;
    }
    // A request whose security context names `user`.
    ProcessorFixture::Answer AskAs(const std::string& user, const std::string& verb,
                                   const std::string& resource, fwk::s_list_iserialize* objects) {
        // Does by hand what the fixture's Ask does, because Ask offers no way to name a user.
        auto* request = new kmb::ccProcessRequest(verb, resource, nullptr, objects, 0);
        auto* context = new secureIO::ccSecurityContext;
        context->Init(user, "", "");
        ProcessorFixture::Pending pending;
        pending.tid = fwk::s_uuid::Create();
        // The id is made known before the request is processed, since the answer may already come
        // during ProcessResource.
        fixture.processor->AddInternalProcess(pending.tid);
        pending.taken = fixture.processor->ProcessResource(pending.tid, nullptr, context,
                                                           request) == kmb::Processed;
        // The references created here are given back after processing. Whatever still needs the
        // request or the context has to hold its own.
        request->Release();
        context->Release();
        return fixture.Collect(pending);
    }
    void Expire() {
        // Moves the test clock by 2000 milliseconds and lets the host run once, so that due
        // timeouts fire without any real waiting.
        fwk::cClock::Advance(2000);
        host.RunOnce(0);
    }

    fwktest::TempDir m_board;
    RecordingHost host;
    ProcessorFixture fixture;
    bool ready = true;
};

// One request and its whole expected answer. For a single node, ids holds class and id, as in
// "ccKmbPux:pux"; for a listing it holds the bare names.
struct PathCase {
    const char* name;
    const char* verb;
    const char* path;
    bool success;
    const char* reason;
    std::vector<std::string> ids;
};

class AdminPaths : public AdminTree, public testing::WithParamInterface<PathCase> {};

TEST_P(AdminPaths, AnswerAsTheTreeSays) {
    ASSERT_TRUE(ready);
    const PathCase& c = GetParam();
    std::map<std::string, std::string> query;
    std::string path = c.path;
    const auto mark = path.find("?method=");
    // The table writes a method as part of the path, while the fixture takes it as a query
    // parameter. "?method=" has 8 characters, so "/pux/kmb/han?method=status" becomes the path
    // "/pux/kmb/han" with method set to "status".
    if (mark != std::string::npos) {
        query["method"] = path.substr(mark + 8);
        path.erase(mark);
    }
    const ProcessorFixture::Answer answer = fixture.Ask(c.verb, path, query);
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.success, c.success);
    // The reason is compared even on success, where it must be empty.
    EXPECT_EQ(answer.reason, c.reason);
    EXPECT_EQ(answer.ids, c.ids);
}

// A slash at the end asks for the listing of a folder, the same path without it for the node
// itself. The cases fix the exact wording of refusals, which differs between nodes: some say
// "verb", others "method". An unknown method is reported like an unknown object, and a known
// method with the wrong verb names both. Listings show methods before child nodes, as "status"
// before "service".
const PathCase kPathCases[] = {
    {"Pux", "GET", "/pux", true, "", {"ccKmbPux:pux"}},
    {"PuxPost", "POST", "/pux", false, "verb POST not supported", {}},
    {"Kmb", "GET", "/pux/kmb", true, "", {"ccKmbKmb:kmb"}},
    {"KmbDelete", "DELETE", "/pux/kmb", false, "method DELETE not supported", {}},
    {"KmbListing",
     "GET",
     "/pux/kmb/",
     true,
     "",
     {"cls", "han", "log", "network", "sm", "system", "user"}},
    {"NoSuch", "GET", "/pux/kmb/nosuch", false, "object not found", {}},
    {"HanFolder", "GET", "/pux/kmb/han", true, "", {"ccKmbHan:han"}},
    // The factory HAN profile "service" is in every new database.
    {"HanListingFactory", "GET", "/pux/kmb/han/", true, "", {"status", "service"}},
    {"HanNoProfile", "DELETE", "/pux/kmb/han/nosuch", false, "object not found", {}},
    {"HanUnknownMethod", "GET", "/pux/kmb/han?method=nosuch", false, "object not found", {}},
    {"HanStatusPost",
     "POST",
     "/pux/kmb/han?method=status",
     false,
     "verb POST not supported in method status",
     {}},
    {"HanPut", "PUT", "/pux/kmb/han", false, "verb PUT not supported", {}},
    {"HanPostNothing", "POST", "/pux/kmb/han/abc", false, "no request object found", {}},
    {"ClsListing",
     "GET",
     "/pux/kmb/cls/",
     true,
     "",
     {"time", "inputs", "puxrole", "puxuser", "relays"}},
    {"ClsTimeDelete",
     "DELETE",
     "/pux/kmb/cls?method=time",
     false,
     "verb DELETE not supported in method time",
     {}},
    {"SystemDelete", "DELETE", "/pux/kmb/system", false, "verb DELETE not supported", {}},
    {"SystemStatusPost",
     "POST",
     "/pux/kmb/system?method=status",
     false,
     "verb POST not supported in method status",
     {}},
    {"Sm", "GET", "/pux/kmb/sm", true, "", {"ccKmbSm:sm"}},
    {"SmChallengePost",
     "POST",
     "/pux/kmb/sm?method=getchallenge",
     false,
     "verb POST not supported in method getchallenge",
     {}},
    {"SmGzGet",
     "GET",
     "/pux/kmb/sm?method=generate-gz-csr",
     false,
     "verb GET not supported in method generate-gz-csr",
     {}},
};
// The case name becomes part of the test name. Google Test wants it unique within the suite and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Admin, AdminPaths, testing::ValuesIn(kPathCases),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             return info.param.name;
                         });

TEST_F(AdminTree, DeviceNodeAsksTheHostUntilItKnowsTheId) {
    // The host does not know its id yet, so the node has to show an empty one and not keep it.
    host.deviceId = "";
    auto first = fixture.Ask("GET", "/pux");
    auto* pux = Only<kmb::ccKmbPux>(first);
    ASSERT_NE(pux, nullptr);
    EXPECT_EQ(pux->GetAttribute(), "");
    host.deviceId = "box-7";
    fixture.Ask("GET", "/pux");
    // The pointer from the first answer shows the new id, so the answer holds the node of the tree
    // itself and not a copy.
    EXPECT_EQ(pux->GetAttribute(), "box-7");
    EXPECT_EQ(Xml(*pux), "<pux version=\"1\" id=\"pux\"><pux-id>box-7</pux-id>"
                         "<description>PUX PoC</description></pux>\n");
    // Once an id is known it is kept: the host now says "other", yet the node still shows box-7.
    host.deviceId = "other";
    fixture.Ask("GET", "/pux");
    EXPECT_EQ(pux->GetAttribute(), "box-7");
    auto kmb = fixture.Ask("GET", "/pux/kmb");
    EXPECT_EQ(Xml(*Only<kmb::ccKmbKmb>(kmb)),
              "<kmb version=\"1\" id=\"kmb\"><protocol>2.1</protocol>"
              "<description>KMB Protocol Selector</description></kmb>\n");
}

TEST_F(AdminTree, HanProfileStoredGatedListedAndRemoved) {
    ASSERT_TRUE(ready);
    const char* body = R"(<han-profile id="abc"><enable>true</enable><ip-port>4711</ip-port>)"
                       R"(<ip-client-address>10.0.0.9</ip-client-address></han-profile>)";
    host.refusal = "port taken";
    auto refused = fixture.Ask("POST", "/pux/kmb/han/abc", {}, Body<kmb::ccKmbHanProfile>(body));
    EXPECT_EQ(refused.reason, "port taken");
    host.refusal.clear();
    // A profile refused by the host must not have been stored.
    EXPECT_EQ(fixture.Ask("GET", "/pux/kmb/han/abc").reason, "object not found");

    auto stored = fixture.Ask("POST", "/pux/kmb/han/abc", {}, Body<kmb::ccKmbHanProfile>(body));
    EXPECT_TRUE(stored.success) << stored.reason;
    // The first line comes from the refused request, which stopped after validation. The second
    // request was validated again and then set. The body names no protocol, so "kmb" is the
    // default.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ValidateHanSession abc kmb on 4711 10.0.0.9",
                                                    "ValidateHanSession abc kmb on 4711 10.0.0.9",
                                                    "SetHanSession abc"}));
    EXPECT_EQ(fixture.Ask("GET", "/pux/kmb/han/").ids,
              (std::vector<std::string>{"status", "abc", "service"}));
    // With the port 4711 set, the XML leaves the client address out although the profile holds it,
    // so the address is checked through the getter below.
    auto read = fixture.Ask("GET", "/pux/kmb/han/abc");
    EXPECT_EQ(
        Xml(*Only<kmb::ccKmbHanProfile>(read)),
        "<han-profile version=\"2\" id=\"abc\"><description></description><enable>true</enable>"
        "<ip-port>4711</ip-port></han-profile>\n");
    EXPECT_EQ(Only<kmb::ccKmbHanProfile>(read)->GetIpAddress().ToString(""), "10.0.0.9");

    // The path says xyz and the body says abc. The body's id does not override the path; the
    // request is refused.
    auto mismatch = fixture.Ask("POST", "/pux/kmb/han/xyz", {}, Body<kmb::ccKmbHanProfile>(body));
    EXPECT_EQ(mismatch.reason, "objectid mismatch with content");
    host.calls.clear();
    EXPECT_TRUE(fixture.Ask("DELETE", "/pux/kmb/han/abc").success);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"RemoveHanSession abc"}));

    // Stores a row for the id first, so the refusal below is about this particular id and not
    // about a missing profile.
    const char* service = R"(<han-profile id="service"><ip-port>5555</ip-port></han-profile>)";
    ASSERT_TRUE(fixture.Ask("POST", "/pux/kmb/han/service", {}, Body<kmb::ccKmbHanProfile>(service))
                    .success);
    EXPECT_EQ(fixture.Ask("DELETE", "/pux/kmb/han/service").reason,
              "han profile 'service' not removable");
    auto status = fixture.Ask("GET", "/pux/kmb/han", {{"method", "status"}});
    EXPECT_TRUE(status.success);
    ASSERT_NE(status.objects, nullptr);
    EXPECT_EQ(status.objects->front()->ToString(""), "type=ccKmbHanStatus statusMap=status=DOWN");
}

// An XML text to read with the expected result. The written text is compared when reading
// succeeds; in the failing cases it stays empty.
struct HanXmlCase {
    const char* name;
    const char* xml;
    bool ok;
    const char* error;
    const char* written;
};

// Needs neither host nor processor, because reading and writing the profile touches the object
// alone.
class HanXml : public testing::TestWithParam<HanXmlCase> {};

TEST_P(HanXml, ReadsAndWritesTheProfile) {
    const HanXmlCase& c = GetParam();
    xmlDoc* doc = xml::xmlParseSafe(c.xml);
    xmlNode* node = xmlDocGetRootElement(doc);
    auto* profile = new kmb::ccKmbHanProfile;
    std::string error;
    EXPECT_EQ(profile->Deserialize(node, error), c.ok);
    // Compared even when reading fails, since a missing id gives false together with an empty
    // error.
    EXPECT_EQ(error, c.error);
    // Freed before the profile is written out, so the output must come from values the profile
    // holds itself.
    xmlFreeDoc(doc);
    if (c.ok) {
        xmlDoc* out = xmlNewDoc(BAD_CAST "1.0");
        xmlNode* root = xmlNewNode(nullptr, BAD_CAST "x");
        xmlDocSetRootElement(out, root);
        profile->Serialize(root, nullptr);
        const std::string text = xml::xmlDocToString(out);
        EXPECT_EQ(text.substr(text.find("?>") + 3), c.written);
        xmlFreeDoc(out);
    }
    // Created with new and counted by references, so it is given back through Release and not
    // deleted.
    profile->Release();
}

// The ids service and consumer need a port other than 0, while abc may go without one and then
// shows its client address. Version 1 input loses its address and wan-id, and output is written as
// version 2 in any case. The port 70000 is refused because it exceeds 65535, the largest 16-bit
// value.
const HanXmlCase kHanXmlCases[] = {
    {"ServiceNeedsAPort", R"(<han-profile id="service"/>)", false,
     "invalid port for object-id 'service'", ""},
    {"ConsumerPortZero", R"(<han-profile id="consumer"><ip-port>0</ip-port></han-profile>)", false,
     "invalid port for object-id 'consumer'", ""},
    {"ClientProfile",
     R"(<han-profile id="abc"><description>d</description><ip-client-address>10.1.1.1</ip-client-address><wan-id>w1</wan-id></han-profile>)",
     true, "",
     "<han-profile version=\"2\" id=\"abc\"><description>d</description><enable>false</enable>"
     "<ip-client-address>10.1.1.1</ip-client-address><wan-id>w1</wan-id></han-profile>\n"},
    {"VersionOneIgnoresAddressAndWanId",
     R"(<han-profile version="1" id="abc"><ip-client-address>10.1.1.1</ip-client-address><wan-id>w1</wan-id></han-profile>)",
     true, "",
     "<han-profile version=\"2\" id=\"abc\"><description></description><enable>false</enable>"
     "<ip-client-address></ip-client-address></han-profile>\n"},
    {"VersionThree", R"(<han-profile version="3" id="abc"/>)", false, "invalid xml version 3", ""},
    {"NoId", R"(<han-profile><ip-port>1</ip-port></han-profile>)", false, "", ""},
    {"PortNoNumber", R"(<han-profile id="abc"><ip-port>70000</ip-port></han-profile>)", false,
     "invalid ip-port '70000'", ""},
};
INSTANTIATE_TEST_SUITE_P(Admin, HanXml, testing::ValuesIn(kHanXmlCases),
                         [](const testing::TestParamInfo<HanXmlCase>& info) {
                             return info.param.name;
                         });

TEST_F(AdminTree, LogReadWaitsForTheHostClearAndRefusals) {
    ASSERT_TRUE(ready);
    // Reading and clearing address a stored profile, so all three are stored first.
    for (const char* id : {"system", "calibration", "consumer"}) {
        const std::string body =
            std::string("<log-profile id=\"") + id + "\"><count>20000</count></log-profile>";
        ASSERT_TRUE(fixture
                        .Ask("POST", std::string("/pux/kmb/log/") + id, {},
                             Body<kmb::ccKmbLogProfile>(body))
                        .success);
    }
    EXPECT_EQ(host.calls.back(), "SetLogProfile consumer 20000");

    host.calls.clear();
    // The method parameter picks the handler and is not passed on: of method=read and x=1 the host
    // sees "x=1".
    auto pending = fixture.Send("GET", "/pux/kmb/log/system", {{"method", "read"}, {"x", "1"}});
    // Taken means that the request was accepted for processing; the answer itself is still open at
    // this point.
    EXPECT_TRUE(pending.taken);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"QueryLog system x=1"}));
    auto* entries = new fwk::s_list_iserialize;
    // Any serializable object serves as an entry here, because just the number of entries is
    // checked.
    entries->push_back(new kmb::ccKmbSystemTime);
    fixture.processor->OnQueryLogResponse(host.lastTid, "system", true, "", entries);
    // Gives back the test's own reference to the list. The answer collected below must still hold
    // the entry.
    entries->Release();
    auto answer = fixture.Collect(pending);
    EXPECT_TRUE(answer.success);
    ASSERT_NE(answer.objects, nullptr);
    EXPECT_EQ(answer.objects->size(), 1u);

    // Unanswered, the read ends after two seconds.
    auto late = fixture.Send("GET", "/pux/kmb/log/system", {{"method", "read"}});
    // Copied for the late answer below, which has to name the request that has already timed out.
    const fwk::s_uuid tid = host.lastTid;
    Expire();
    EXPECT_EQ(fixture.Collect(late).reason, "transaction timeout");
    // The transaction is gone by now. The late answer must pass without disturbing anything, and
    // the requests that follow show that the node still works.
    fixture.processor->OnQueryLogResponse(tid, "system", true, "", nullptr);

    // The calibration profile was stored above, so what is not found here is the clear method,
    // which this profile does not offer.
    EXPECT_EQ(fixture.Ask("GET", "/pux/kmb/log/calibration", {{"method", "clear"}}).reason,
              "object not found");
    // Clearing needs no later callback: the host decides within the call, and its refusal comes
    // back as the reason.
    EXPECT_TRUE(fixture.Ask("GET", "/pux/kmb/log/consumer", {{"method", "clear"}}).success);
    host.refusal = "log busy";
    EXPECT_EQ(fixture.Ask("GET", "/pux/kmb/log/consumer", {{"method", "clear"}}).reason,
              "log busy");
    host.refusal.clear();
    EXPECT_EQ(fixture.Ask("DELETE", "/pux/kmb/log/system").reason,
              "log profile 'system' not removable");
    EXPECT_EQ(fixture.Ask("POST", "/pux/kmb/log/system", {{"method", "read"}}).reason,
              "verb POST not supported in method read");

    // A profile posted without a count keeps the new object's 1000.
    ASSERT_TRUE(fixture
                    .Ask("POST", "/pux/kmb/log/consumer", {},
                         Body<kmb::ccKmbLogProfile>(R"(<log-profile id="consumer"/>)"))
                    .success);
    EXPECT_EQ(host.calls.back(), "SetLogProfile consumer 1000");
}

TEST_F(AdminTree, CancelledLogReadGivesBackItsReference) {
    ASSERT_TRUE(ready);
    ASSERT_TRUE(fixture
                    .Ask("POST", "/pux/kmb/log/system", {},
                         Body<kmb::ccKmbLogProfile>(R"(<log-profile id="system"/>)"))
                    .success);
    // Counted after the profile is stored, so that objects kept for good by storing it do not
    // count as leaked.
    const std::size_t before = fwk::GC::Count();
    auto pending = fixture.Send("GET", "/pux/kmb/log/system", {{"method", "read"}});
    // Makes sure that the waiting read really holds something; otherwise the last check would pass
    // without proving anything.
    EXPECT_GT(fwk::GC::Count(), before);
    // Cancels the open transaction without an answer from the host. The reference held for the
    // read has to be given back on this path too.
    fixture.processor->CloseTransaction(nullptr);
    fixture.Collect(pending);
    EXPECT_EQ(fwk::GC::Count(), before);
}

TEST_F(AdminTree, NetworkProfileTakesLoopbackAsUnsetAndStays) {
    ASSERT_TRUE(ready);
    // Covers two ways to say unset: the gateway is the loopback address and the first DNS server
    // is 0.0.0.0. The empty DNS entry takes up no place, so three entries stay within the limit of
    // two.
    const char* body = R"(<network-profile id="han-cls"><mode>FIXEDIP</mode><ip4>192.168.1.5</ip4>)"
                       R"(<netmask>255.255.255.0</netmask><gateway>127.0.0.1</gateway>)"
                       R"(<dnsserver>0.0.0.0</dnsserver><dnsserver>9.9.9.9</dnsserver>)"
                       R"(<dnsserver>1.1.1.1</dnsserver></network-profile>)";
    auto stored =
        fixture.Ask("POST", "/pux/kmb/network/han-cls", {}, Body<kmb::ccKmbNetworkProfile>(body));
    EXPECT_TRUE(stored.success) << stored.reason;
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{
                  "ValidateNetworkInterface han-cls on FIXEDIP 192.168.1.5 0.0.0.0 9.9.9.9 1.1.1.1",
                  "SetNetworkInterface han-cls"}));
    auto read = fixture.Ask("GET", "/pux/kmb/network/han-cls");
    // Unset values are left out when writing, so there is no gateway element and just two DNS
    // servers.
    EXPECT_EQ(Xml(*Only<kmb::ccKmbNetworkProfile>(read)),
              "<network-profile version=\"1\" "
              "id=\"han-cls\"><description></description><mode>FIXEDIP</mode>"
              "<ip4>192.168.1.5</ip4><netmask>255.255.255.0</netmask>"
              "<dnsserver>9.9.9.9</dnsserver><dnsserver>1.1.1.1</dnsserver></network-profile>\n");
    EXPECT_EQ(fixture.Ask("DELETE", "/pux/kmb/network/han-cls").reason,
              "network profile 'han-cls' not removable");
    host.refusal = "";
    // The object is built directly because the XML reader refuses ids such as "other". Its valid
    // id han-cls then differs from the id in the path.
    auto* other = new kmb::ccKmbNetworkProfile("han-cls");
    auto* objects = new fwk::s_list_iserialize;
    objects->push_back(other);
    EXPECT_EQ(fixture.Ask("POST", "/pux/kmb/network/other", {}, objects).reason,
              "objectid mismatch with content");
}

struct NetworkXmlCase {
    const char* name;
    const char* xml;
    const char* error;
};

class NetworkXml : public testing::TestWithParam<NetworkXmlCase> {};

TEST_P(NetworkXml, RefusesWhileReading) {
    xmlDoc* doc = xml::xmlParseSafe(GetParam().xml);
    xmlNode* node = xmlDocGetRootElement(doc);
    auto* profile = new kmb::ccKmbNetworkProfile;
    std::string error;
    // Each case in the table must fail, so there is no expected output, just the exact error text.
    EXPECT_FALSE(profile->Deserialize(node, error));
    EXPECT_EQ(error, GetParam().error);
    xmlFreeDoc(doc);
    profile->Release();
}

// Three real DNS servers exceed the limit of 2. Without an id attribute the constructor's generic
// id stays in place and is refused like any other unknown id. The highest version read is 1.
const NetworkXmlCase kNetworkXmlCases[] = {
    {"ThirdDns",
     R"(<network-profile id="han-cls"><dnsserver>1.1.1.1</dnsserver><dnsserver>2.2.2.2</dnsserver><dnsserver>3.3.3.3</dnsserver></network-profile>)",
     "No more than 2 DNS servers are supported"},
    {"NoId", "<network-profile/>", "invalid object-id 'generic-NetworkProfile'"},
    {"OtherId", R"(<network-profile id="other"/>)", "invalid object-id 'other'"},
    {"Version", R"(<network-profile version="2" id="han-cls"/>)", "invalid xml version 2"},
};
INSTANTIATE_TEST_SUITE_P(Admin, NetworkXml, testing::ValuesIn(kNetworkXmlCases),
                         [](const testing::TestParamInfo<NetworkXmlCase>& info) {
                             return info.param.name;
                         });

TEST_F(AdminTree, UserProfileRolesPasswordsAndRemoval) {
    ASSERT_TRUE(ready);
    // Roles are compared exactly, so the lower-case form of a valid role must be refused while
    // reading, before any host is asked.
    xmlDoc* doc = xml::xmlParseSafe(R"(<user-profile id="u1"><role>admin</role></user-profile>)");
    xmlNode* node = xmlDocGetRootElement(doc);
    kmb::ccKmbUserProfile lower;
    std::string error;
    EXPECT_FALSE(lower.Deserialize(node, error));
    EXPECT_EQ(error, "invalid user role 'admin'");
    xmlFreeDoc(doc);

    const char* body = R"(<user-profile id="u1"><role>ADMIN</role><password>h1</password>)"
                       R"(</user-profile>)";
    ASSERT_TRUE(
        fixture.Ask("POST", "/pux/kmb/user/u1", {}, Body<kmb::ccKmbUserProfile>(body)).success);
    auto read = fixture.Ask("GET", "/pux/kmb/user/u1");
    auto* profile = Only<kmb::ccKmbUserProfile>(read);
    ASSERT_NE(profile, nullptr);
    // The body gave no algorithm, so the attribute is written empty, and the password h1 appears
    // as the mask.
    EXPECT_EQ(Xml(*profile),
              "<user-profile version=\"1\" id=\"u1\"><description></description><role>ADMIN"
              "</role><password algo=\"\">*****</password></user-profile>\n");
    // The text form goes into traces, so it must not contain the password either.
    EXPECT_EQ(profile->ToString("").find("h1"), std::string::npos);

    // What a GET showed, posted back, keeps the stored password.
    host.calls.clear();
    const char* again =
        R"(<user-profile id="u1"><role>EMT</role><password algo="">*****</password>)"
        R"(</user-profile>)";
    ASSERT_TRUE(
        fixture.Ask("POST", "/pux/kmb/user/u1", {}, Body<kmb::ccKmbUserProfile>(again)).success);
    // The role is the new one, but the password is the stored h1 and not the mask. The blank at
    // the end stands before the empty algorithm.
    EXPECT_EQ(host.calls.front(), "ValidateUser u1 EMT h1 ");

    host.calls.clear();
    // The tree in this fixture has no evp folder, so the search for event profiles ends in "object
    // not found", which the profile takes as not in use.
    EXPECT_TRUE(fixture.Ask("DELETE", "/pux/kmb/user/u1").success);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"RemoveUser u1"}));
}

TEST_F(AdminTree, PuxUserGoesToTheAccessServiceFirstAndKeepsNoPlainPassword) {
    ASSERT_TRUE(ready);
    const char* body =
        R"(<usermanagement id="p1"><description>d</description><user-profile>)"
        R"(<user-name>alice</user-name><role-name>CLS</role-name><password>s3cret</password>)"
        R"(</user-profile></usermanagement>)";
    host.refusal = "no such role";
    // Sent with a named user, because the request to the access service carries the name of the
    // one who asks for the change.
    auto refused =
        AskAs("operator", "POST", "/pux/kmb/cls/puxuser/p1", Body<kmb::ccKmbPuxUserProfile>(body));
    EXPECT_EQ(refused.reason, "no such role");
    // The access service is asked before anything is stored, so its refusal must leave no profile
    // behind.
    EXPECT_EQ(fixture.Ask("GET", "/pux/kmb/cls/puxuser/p1").reason, "object not found");
    host.refusal.clear();
    host.calls.clear();

    auto stored =
        AskAs("operator", "POST", "/pux/kmb/cls/puxuser/p1", Body<kmb::ccKmbPuxUserProfile>(body));
    ASSERT_TRUE(stored.success) << stored.reason;
    // The service needs the plain password and gets it, whereas the profile read back below no
    // longer has it.
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"UserAddChange by 'operator' alice password 's3cret'"}));

    auto read = fixture.Ask("GET", "/pux/kmb/cls/puxuser/p1");
    auto* profile = Only<kmb::ccKmbPuxUserProfile>(read);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->GetUserReference().GetPassword(), "");
    // The plain password is gone, but the check still succeeds because it works on the stored
    // digest.
    EXPECT_TRUE(profile->GetUserReference().ValidatePassword("s3cret"));
    // A switch-table login finds the user as the relays' nodes do.
    std::string error;
    // The caller gets a reference of its own here, unlike with the objects of an answer, and
    // releases it below.
    fwk::ISerialize* found =
        fixture.processor->GetKmbObject<fwk::ISerialize>("/pux/kmb/cls/puxuser/p1", error);
    auto* login = dynamic_cast<kmb::IKmbUserReference*>(found);
    ASSERT_NE(login, nullptr) << error;
    EXPECT_TRUE(login->GetUserReference().ValidatePassword("s3cret"));
    found->Release();
    EXPECT_NE(Xml(*profile).find("<password>*****</password>"), std::string::npos);

    // Posting back "*****" changes nothing of the password, here or at the service.
    host.calls.clear();
    // Takes exactly what a GET would show, mask included. The last character is cut below because
    // it is the line break that follows the root element.
    const std::string back = Xml(*profile);
    auto kept = AskAs("operator", "POST", "/pux/kmb/cls/puxuser/p1",
                      Body<kmb::ccKmbPuxUserProfile>(back.substr(0, back.size() - 1)));
    ASSERT_TRUE(kept.success) << kept.reason;
    // The empty password tells the service that there is nothing to change; sending the mask would
    // set it as the new password.
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"UserAddChange by 'operator' alice password ''"}));
    auto reread = fixture.Ask("GET", "/pux/kmb/cls/puxuser/p1");
    EXPECT_TRUE(
        Only<kmb::ccKmbPuxUserProfile>(reread)->GetUserReference().ValidatePassword("s3cret"));

    host.calls.clear();
    host.refusal = "in use";
    EXPECT_EQ(fixture.Ask("DELETE", "/pux/kmb/cls/puxuser/p1").reason, "in use");
    host.refusal.clear();
    EXPECT_TRUE(fixture.Ask("DELETE", "/pux/kmb/cls/puxuser/p1").success);
    // The first line is the refused deletion and the second the accepted one. That the second was
    // possible shows that a refusal keeps the profile.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"UserDelete alice", "UserDelete alice"}));
    EXPECT_EQ(fixture.Ask("DELETE", "/pux/kmb/cls/puxuser/p1").reason, "object not found");
}

TEST_F(AdminTree, ClsTimeReadsAndSetsOnlyARealTime) {
    ASSERT_TRUE(ready);
    auto now = fixture.Ask("GET", "/pux/kmb/cls", {{"method", "time"}});
    ASSERT_NE(Only<kmb::ccKmbSystemTime>(now), nullptr);
    // The test clock starts in January 1970. Just the first 30 characters are compared: 18 for the
    // opening tag, 5 for the utc tag and 7 for "1970-01", so the day and the time do not matter.
    EXPECT_EQ(Xml(*Only<kmb::ccKmbSystemTime>(now)).substr(0, 30),
              "<time version=\"1\"><utc>1970-01");

    auto post = [&](const std::string& xml) {
        return fixture.Ask("POST", "/pux/kmb/cls", {{"method", "time"}},
                           Body<kmb::ccKmbSystemTime>(xml));
    };
    // Even in the leap year 2024 February ends on the 29th. The body is read without complaint,
    // and the date is refused when the time is set.
    EXPECT_EQ(post("<time><local>2024-02-30T12:00:00</local></time>").reason, "set time error");
    // The clock is set from the local time, so a body that holds just utc is not enough.
    EXPECT_EQ(post("<time><utc>2024-05-01T10:30:00</utc></time>").reason, "set time error");
    std::string clock;
    // Neither refused request may have written the state file or told the host.
    EXPECT_FALSE(board::ReadStateFile("systime", clock));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(post("<time><local>2024-05-01T12:30:00</local></time>").success);
    EXPECT_TRUE(board::ReadStateFile("systime", clock));
    // The T between date and time has become a blank, both in the file and in the call to the
    // host.
    EXPECT_EQ(clock, "2024-05-01 12:30:00");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"SystemTimeChanged 2024-05-01 12:30:00"}));
    // An object of another class in the body must be refused and not be taken as a time.
    auto* cert = new fwk::s_list_iserialize;
    cert->push_back(new kmb::ccKmbSmCert);
    EXPECT_FALSE(fixture.Ask("POST", "/pux/kmb/cls", {{"method", "time"}}, cert).success);
}

TEST_F(AdminTree, SystemFolderTransactions) {
    ASSERT_TRUE(ready);
    auto status = fixture.Send("GET", "/pux/kmb/system", {{"method", "status"}});
    EXPECT_EQ(host.calls.back(), "QuerySystemStatus process");
    // One transaction at a time: a second request waits its turn.
    const fwk::s_uuid statusTid = host.lastTid;
    auto waiting = fixture.Send("GET", "/pux/kmb/system", {{"method", "config"}});
    // The latest call is still the first request, so config has not been passed on yet.
    EXPECT_EQ(host.calls.back(), "QuerySystemStatus process");
    fwk::s_map_string_string info;
    info.SetAt("cpu", "3");
    // Gives an error and data together: the answer must fail with "partial" and still carry the
    // entry cpu=3. Closing this transaction also lets the waiting request go ahead.
    fixture.processor->HaveSystemInfo(statusTid, "partial", &info);
    auto answered = fixture.Collect(status);
    EXPECT_FALSE(answered.success);
    EXPECT_EQ(answered.reason, "partial");
    ASSERT_NE(answered.objects, nullptr);
    EXPECT_EQ(answered.objects->front()->ToString(""), "type=ccKmbSystemStatus statusMap=cpu=3");
    EXPECT_EQ(host.calls.back(), "QuerySystemConfig unknown");
    // By now lastTid belongs to the config request, which was sent to the host when the first
    // transaction closed.
    fixture.processor->HaveSystemConfig(host.lastTid, "", "unknown", "");
    EXPECT_TRUE(fixture.Collect(waiting).success);

    auto config = fixture.Send("POST", "/pux/kmb/system", {{"method", "config"}, {"name", "x"}});
    // The request gives no value, so the handler puts in "unknown".
    EXPECT_EQ(host.calls.back(), "ChangeSystemConfig x=unknown");
    fixture.processor->HaveSystemConfig(host.lastTid, "", "x", "unknown");
    auto changed = fixture.Collect(config);
    EXPECT_TRUE(changed.success);
    EXPECT_EQ(changed.objects->front()->TypeName(), "ccKmbSystemConfig");

    host.timeoutMs = 500;
    auto update = fixture.Send("GET", "/pux/kmb/system", {{"method", "update"}, {"a", "1"}});
    EXPECT_EQ(host.calls.back(), "QueryUpdateStatus a=1");
    // The clock moves by 1999 and then by another 2000 milliseconds, 3999 in all. The host is
    // never answered for, so the request must have ended by itself.
    fwk::cClock::Advance(1999);
    host.RunOnce(0);
    Expire();
    EXPECT_EQ(fixture.Collect(update).reason, "transaction timeout");

    // Ask gets its answer without any callback being played, since a reboot opens no transaction.
    EXPECT_TRUE(fixture.Ask("GET", "/pux/kmb/system", {{"method", "reboot"}, {"b", "2"}}).success);
    EXPECT_EQ(host.calls.back(), "RebootSystem b=2");
}

TEST_F(AdminTree, SecurityModuleChecksItsInputAndMatchesAnswers) {
    ASSERT_TRUE(ready);
    auto* cert = new fwk::s_list_iserialize;
    cert->push_back(new kmb::ccKmbSmCert);
    auto wrong = fixture.Send("POST", "/pux/kmb/sm", {{"method", "generate-gz-csr"}}, cert);
    // Time runs past the limit before the answer is collected, yet the reason must name the
    // missing object and not a timeout.
    Expire();
    auto refused = fixture.Collect(wrong);
    EXPECT_EQ(refused.reason, "no sm-generate-gz found");
    // The body is checked first, so a wrong object must not reach the security module through the
    // host.
    EXPECT_TRUE(host.calls.empty());

    // A missing auth parameter and one that is not valid base64, such as "%%", are told apart by
    // their reasons.
    EXPECT_EQ(fixture.Ask("GET", "/pux/kmb/sm", {{"method", "generate-bz-csr"}}).reason,
              "missing parameter auth");
    EXPECT_EQ(
        fixture.Ask("GET", "/pux/kmb/sm", {{"method", "generate-bz-csr"}, {"auth", "%%"}}).reason,
        "syntax error in auth");
    auto bz =
        fixture.Send("GET", "/pux/kmb/sm", {{"method", "generate-bz-csr"}, {"auth", "YXV0aA=="}});
    EXPECT_EQ(host.calls.back(), "GenerateBzCsr auth");
    // Four different single bytes make a mix-up of the fields visible: t, s, e and c are printed
    // as hex 74, 73, 65 and 63.
    fixture.processor->HaveSmBzCsr(host.lastTid, "", fwk::cData("t", 1), fwk::cData("s", 1),
                                   fwk::cData("e", 1), fwk::cData("c", 1));
    auto csr = fixture.Collect(bz);
    EXPECT_TRUE(csr.success);
    EXPECT_EQ(csr.objects->front()->ToString("SI"),
              "wanTls=74\r\nwanSig=73\r\nwanEnc=65\r\ncontainer=63");

    auto* certs = new fwk::s_list_iserialize;
    certs->push_back(new kmb::ccKmbSmCert);
    auto import = fixture.Send("POST", "/pux/kmb/sm", {{"method", "import-gz-cert"}}, certs);
    // An answer of another kind for the same id is dropped.
    fixture.processor->HaveSmChallenge(host.lastTid, "", fwk::cData("x", 1));
    Expire();
    // The challenge carried the right id but the wrong kind, so the import stayed open until its
    // time was up. The reason names the method, unlike the timeouts of the system folder.
    EXPECT_EQ(fixture.Collect(import).reason, "import-gz-cert timeout");

    auto challenge = fixture.Send("GET", "/pux/kmb/sm", {{"method", "getchallenge"}});
    fixture.processor->HaveSmChallenge(host.lastTid, "", fwk::cData("x", 1));
    // The single byte x is hex 78, which is eA== in base64.
    EXPECT_EQ(Xml(*fixture.Collect(challenge).objects->front()),
              "<sm-challenge version=\"1\"><challenge encoding=\"b64\">eA==</challenge>"
              "</sm-challenge>\n");

    auto config =
        fixture.Send("POST", "/pux/kmb/sm", {{"method", "import-iconfig"}, {"file", "a"}});
    EXPECT_EQ(host.calls.back(), "ImportConfig file=a");
    // The callback carries an error text and no object; a text that is not empty makes the answer
    // a failure.
    fixture.processor->HaveSmImportedConfig(host.lastTid, "bad file");
    EXPECT_EQ(fixture.Collect(config).reason, "bad file");
}

TEST_F(AdminTree, NoTraceShowsASecret) {
    ASSERT_TRUE(ready);
    // Set up before the requests, so that everything traced while they are handled is captured.
    fwktest::TraceCapture traces;
    const char* user = R"(<usermanagement id="p1"><user-profile><user-name>alice</user-name>)"
                       R"(<password>s3cret</password></user-profile></usermanagement>)";
    fixture.Ask("POST", "/pux/kmb/cls/puxuser/p1", {}, Body<kmb::ccKmbPuxUserProfile>(user));
    auto* gz = new kmb::ccKmbSmGenerateGz;
    // Set directly and not read from XML, with digits that are unlikely to turn up in a trace by
    // chance.
    gz->GetPacePin() = fwk::cData("987654", 6);
    auto* objects = new fwk::s_list_iserialize;
    objects->push_back(gz);
    // The host does not answer and the result is not looked at; what counts is what was traced on
    // the way.
    fixture.Ask("POST", "/pux/kmb/sm", {{"method", "generate-gz-csr"}}, objects);
    // Without any entries the loop below would pass and prove nothing.
    ASSERT_FALSE(traces.Entries().empty());
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        // A secret may sit in the text or in the detail of an entry, so both are joined and
        // searched together.
        EXPECT_EQ((entry.text + entry.detail).find("s3cret"), std::string::npos) << entry.text;
        EXPECT_EQ((entry.text + entry.detail).find("987654"), std::string::npos) << entry.text;
    }
}

// A pux user stored by an older release holds the bare SHA-256 of its password: it
// still logs in, and that login stores the digest anew, salted.
TEST_F(AdminTree, AnOldUnsaltedPuxDigestStillLogsInAndIsRenewed) {
    ASSERT_TRUE(ready);
    // Sets the number of hash rounds for this test alone; the property is process-wide and is
    // removed again at the end.
    fwk::fwkProperties().SetStringForKey("access.hash-iterations", "1000");
    const char* body =
        R"(<usermanagement id="p1"><user-profile><user-name>alice</user-name>)"
        R"(<role-name>CLS</role-name><password>s3cret</password></user-profile></usermanagement>)";
    ASSERT_TRUE(
        AskAs("operator", "POST", "/pux/kmb/cls/puxuser/p1", Body<kmb::ccKmbPuxUserProfile>(body))
            .success);
    std::string error;
    auto* stored = dynamic_cast<kmb::ccKmbPuxUserProfile*>(
        fixture.processor->GetKmbObject<fwk::ISerialize>("/pux/kmb/cls/puxuser/p1", error));
    ASSERT_NE(stored, nullptr) << error;

    // The same row with the user's digest in the old form.
    const accessIO::User& user = stored->GetUserReference();
    // The bytes of the user as it is now. They are needed to find the user's part within the bytes
    // of the whole profile.
    fwk::cSerializeBuffer userBytes;
    ASSERT_TRUE(user.Serialize(userBytes));
    fwk::cData sha;
    // The old form of the digest: the hash of the password alone, without salt or rounds.
    ASSERT_TRUE(fwk::cSHA_256().GetHash(std::string("s3cret"), sha));
    fwk::cSerializeBuffer oldUser;
    // The record is put together by hand, field by field behind the version, because the class
    // itself would write the new form. The order must match what the user's reader expects; a
    // field out of place would be read as another one.
    ASSERT_TRUE(user.SerializeVersion(oldUser));
    for (const std::string& text : {user.GetUserName(), user.GetFullUserName(), user.GetCompanyName()}) {
        ASSERT_TRUE(fwk::s_string(text).Serialize(oldUser));
    }
    ASSERT_TRUE(fwk::s_bool(user.GetSystemDefined()).Serialize(oldUser));
    ASSERT_TRUE(fwk::s_string(user.GetRoleName()).Serialize(oldUser));
    ASSERT_TRUE(fwk::s_string("").Serialize(oldUser));
    ASSERT_TRUE(fwk::s_data(sha).Serialize(oldUser));
    ASSERT_TRUE((fwk::s_basic_int<unsigned char, 1>(user.GetPriority()).Serialize(oldUser)));
    ASSERT_TRUE(user.GetUserRightSet().Serialize(oldUser));
    fwk::cSerializeBuffer profileBytes;
    ASSERT_TRUE(stored->Serialize(profileBytes));
    const auto text = [](const fwk::cSerializeBuffer& bytes) {
        // Built from pointer and length, so zero bytes within the data do not cut the text short.
        return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
    };
    std::string row = text(profileBytes);
    const std::size_t at = row.find(text(userBytes));
    // Replacing works because the profile contains the user's bytes unchanged. If they were not
    // found, the following step would have no valid position.
    ASSERT_NE(at, std::string::npos);
    // The old part may differ in length from the new one, so it is replaced as a whole and not
    // overwritten in place.
    row.replace(at, userBytes.Size(), text(oldUser));
    fwk::cSerializeBuffer rowBytes(row.data(), row.size());
    ASSERT_TRUE(stored->Deserialize(rowBytes));
    // Confirms that the hand-made bytes are really taken for the old form before they are stored;
    // otherwise the rest would test the new form twice.
    ASSERT_TRUE(stored->GetUserReference().HasUnsaltedDigest());
    ASSERT_TRUE(stored->SqlStore(error)) << error;
    stored->Release();

    // The login, as the relays' nodes check it.
    auto* login = dynamic_cast<kmb::IKmbUserReference*>(
        fixture.processor->GetKmbObject<fwk::ISerialize>("/pux/kmb/cls/puxuser/p1", error));
    ASSERT_NE(login, nullptr) << error;
    // The old form must have come through the database, so the login really starts from it.
    EXPECT_TRUE(login->GetUserReference().HasUnsaltedDigest());
    // Checking the password comes first and does not change the digest; RenewDigest is a step of
    // its own. It needs the plain password, which is at hand just at login, and must not run for a
    // password that was not confirmed.
    ASSERT_TRUE(login->GetUserReference().ValidatePassword("s3cret"));
    login->RenewDigest("s3cret");
    // The reference was obtained as an ISerialize, so it is given back through that type after a
    // cast from the login interface.
    dynamic_cast<fwk::ISerialize*>(login)->Release();

    // Fetched anew, so the checks see what the renewal stored and not just what it changed in the
    // object used for the login.
    auto* renewed = dynamic_cast<kmb::ccKmbPuxUserProfile*>(
        fixture.processor->GetKmbObject<fwk::ISerialize>("/pux/kmb/cls/puxuser/p1", error));
    ASSERT_NE(renewed, nullptr) << error;
    EXPECT_FALSE(renewed->GetUserReference().HasUnsaltedDigest());
    // A flag alone would not show that the digest changed, so its bytes are compared with the bare
    // hash as well.
    EXPECT_NE(renewed->GetUserReference().GetPasswordDigest(), sha);
    EXPECT_TRUE(renewed->GetUserReference().ValidatePassword("s3cret"));
    // Differs from the right password in the case of one letter, which shows that the renewed
    // digest does not accept just anything.
    EXPECT_FALSE(renewed->GetUserReference().ValidatePassword("s3creT"));
    renewed->Release();
    fwk::fwkProperties().RemoveKey("access.hash-iterations");
}

} // namespace
