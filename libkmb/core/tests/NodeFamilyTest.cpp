/*
 * Tests what profiles, folders, host transactions and payloads inherit from their base classes,
 * using small made-up classes that fill in only the hooks. Requests go through a processor with a
 * FamilyFolder below its root; the folder stores FamilyProfile objects in a table of their own,
 * and the profile's hooks ask and notify a global record that plays the host. The folder's wait
 * method keeps a transaction open until the test calls Have, the clock passes the limit or the
 * requester goes away. Further requests queue up behind it under the sharing rule tested here. The
 * payload tests at the end work without a processor.
 */
#include "TestTree.h"

#include "fwk/GC.h"
#include "fwk/cClock.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_data.h"
#include "fwk/s_list_iserialize.h"
#include "kmb/cKmbHostTransaction.h"
#include "kmb/cKmbProfile.h"
#include "kmb/cKmbProfileFolder.h"
#include "kmb/ccKmbNode.h"
#include "kmb/kmb.h"
#include "treekit/xml.h"

#include <gtest/gtest.h>

namespace {

using kmbtest::ProcessorFixture;

// What the host gate of the family's profiles answers, and what it was told.
struct FamilyHost {
    // Empty means that the gate accepts; any other text is both the refusal and its reason.
    std::string refusal;
    // The gate refuses without a reason.
    bool mute = false;
    // What the host was told, in order. The record is global because the processor creates
    // profiles itself, and these have no way to reach the test's fixture; the fixture resets it
    // for each test.
    std::vector<std::string> notices;
} g_familyHost;

// The smallest complete profile: the base class handles id, description, version and storage, and
// this class adds one text field and the host's answers.
class FamilyProfile : public kmb::cKmbProfile {
public:
    // Gives the object a placeholder id for when it is created empty; reading the byte form then
    // replaces it.
    FamilyProfile() : FamilyProfile("generic") {}
    explicit FamilyProfile(const std::string& id)
        : cKmbProfile(sTypeName(), id, "family profile", "familyprofiles", "familyProfile") {}

    static std::string sTypeName() { return "FamilyProfile"; }
    std::string TypeName() const override { return sTypeName(); }

    // The only field of its own. It is written last in the byte form, so a buffer cut by one byte
    // breaks here.
    fwk::s_string note;

protected:
    // The element name used when the caller passes none.
    const char* DefaultElement() const override { return "family-profile"; }
    const char* VersionTraceId() const override { return "999"; }
    bool SerializeFields(fwk::cSerializeBuffer& buffer) const override {
        return note.Serialize(buffer);
    }
    bool DeserializeFields(fwk::cSerializeBuffer& buffer) override {
        return note.Deserialize(buffer);
    }
    bool SerializeXmlFields(xmlNode* node) const override {
        xml::xmlNodeAddChild(node, "note", note);
        return true;
    }
    // Gives three outcomes: no refusal and not mute accepts; a refusal text rejects with that
    // reason; mute rejects and leaves the error empty, so the caller has to find a text of its
    // own.
    bool HostValidate(std::string& error) override {
        error = g_familyHost.refusal;
        return error.empty() && !g_familyHost.mute;
    }
    // Called once a store is complete, so a refused or failed store must leave no entry here.
    void HostStored() override { g_familyHost.notices.push_back("stored " + GetObjectId()); }
    void HostRemoved() override { g_familyHost.notices.push_back("removed " + GetObjectId()); }
    // An empty text allows the removal. Only the id fixed is protected, which gives the dispatch
    // cases a profile that DELETE must refuse.
    std::string RemoveRefusal() const override {
        return GetObjectId() == "fixed" ? "family profile 'fixed' not removable" : "";
    }
};
// Registers the class by type name during static initialisation, before any test runs.
fwk::RegisterObject<FamilyProfile> r_FamilyProfile;

const kmb::KmbFolderTexts kFamilyTexts{
    "familyprofiles", "811", 0, "family", "familyProfileId", "no familyProfile in request",
    "family"};

// A folder that is also a transaction node, as the relays folder is: the method
// "wait" waits for the host, which the test plays by calling Have().
class FamilyFolder : public kmb::cKmbProfileFolder, public kmb::cKmbHostTransaction {
public:
    FamilyFolder() : cKmbProfileFolder(sTypeName(), "family", "Family Folder", kFamilyTexts) {}

    static std::string sTypeName() { return "FamilyFolder"; }
    std::string TypeName() const override { return sTypeName(); }

    // The base class must accept the processor first; on failure no method is added. The cast
    // turns a pointer to a member of this class into the common handler type that AddMethod takes.
    bool InitWithKmbProcessor(kmb::cKmbProcessor* processor) override {
        if (!cKmbObject::InitWithKmbProcessor(processor)) {
            return false;
        }
        AddMethod("wait", "wait for the host", kmb::KmbHandler(&FamilyFolder::Wait), nullptr,
                  nullptr);
        return true;
    }
    // Returns without an answer when the transaction is opened: Processed only says that the
    // request was taken. The answer follows when the transaction ends.
    kmb::ResourceProcessed Wait(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                secureIO::ccSecurityContext*, unsigned int,
                                fwk::s_map_string_string*, fwk::s_list_iserialize*) {
        return OpenHostTransaction("family-wait", "wait", tid, channel) ? kmb::Processed
                                                                        : kmb::NotProcessed;
    }
    // Plays the host's answer: an empty error is success. It ends the transaction that is open at
    // this moment; requests still in the queue are not addressed by it.
    void Have(const std::string& error) {
        CloseHostTransaction(GetTransactionId(), error.empty(), error, nullptr);
    }

protected:
    const char* DefaultElement() const override { return "family"; }
    const char* VersionTraceId() const override { return "998"; }
    // Gives null for an object of another class, which the folder answers with "no familyProfile
    // in request".
    cKmbObject* AsProfile(fwk::ISerialize* object) const override {
        return dynamic_cast<FamilyProfile*>(object);
    }
};

// A processor with the family folder below its root and its table made.
class FamilyFixture : public ProcessorFixture {
public:
    // Clears the global host record first, so that no refusal or notice carries over from an
    // earlier test. The table is made only if the processor has started, and started turns false
    // if that fails, so a test needs to check just this one flag.
    FamilyFixture() {
        g_familyHost = FamilyHost{};
        familyFolder = new FamilyFolder;
        familyFolder->InitWithKmbProcessor(processor);
        processor->GetRoot()->AddChild(familyFolder);
        started = started && kmbtest::CreateProfileTable(*processor, "familyprofiles");
    }
    // Takes the id in the path and the id in the object separately, so that a test can make them
    // disagree.
    Answer Post(const std::string& pathId, const std::string& id, const std::string& note) {
        auto* profile = new FamilyProfile(id);
        profile->note = note;
        auto* objects = new fwk::s_list_iserialize;
        objects->push_back(profile);
        return Ask("POST", "/family/" + pathId, {}, objects);
    }
    // Reads through the processor, so it sees what is really stored. A failure comes back in
    // parentheses, which tells the reason apart from a stored note.
    std::string StoredNote(const std::string& id) {
        std::string error;
        FamilyProfile* stored = processor->GetKmbObject<FamilyProfile>("/family/" + id, error);
        if (stored == nullptr) {
            return "(" + error + ")";
        }
        const std::string note = stored->note;
        stored->Release();
        return note;
    }

    FamilyFolder* familyFolder = nullptr;
};

// One request and its full answer. An empty method means that no query parameter is sent; ids
// lists what the answer carries.
struct FamilyCase {
    const char* name;
    const char* verb;
    const char* resource;
    const char* method;
    bool success;
    const char* reason;
    std::vector<std::string> ids;
};

class FamilyDispatchTest : public ::testing::TestWithParam<FamilyCase> {};

// Builds the fixture in the body, as the test class is only the carrier of the parameter. Each
// case thus starts with its own tree holding one removable and one protected profile.
TEST_P(FamilyDispatchTest, AnswersAsTheFamilySays) {
    FamilyFixture fixture;
    ASSERT_TRUE(fixture.started);
    ASSERT_TRUE(fixture.Post("a", "a", "1").success);
    ASSERT_TRUE(fixture.Post("fixed", "fixed", "2").success);
    const FamilyCase& c = GetParam();
    std::map<std::string, std::string> query;
    if (*c.method != '\0') {
        query["method"] = c.method;
    }
    const auto answer = fixture.Ask(c.verb, c.resource, query);
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(c.success, answer.success);
    EXPECT_EQ(c.reason, answer.reason);
    EXPECT_EQ(c.ids, answer.ids);
}

// The trailing slash decides: /family gives the folder as an object, /family/ lists its content,
// with the method wait ahead of the profiles. A path that names nothing fails with the same reason
// for GET, DELETE and an unknown method.
INSTANTIATE_TEST_SUITE_P(
    Paths, FamilyDispatchTest,
    ::testing::Values(
        FamilyCase{"FolderItself", "GET", "/family", "", true, "", {"FamilyFolder:family"}},
        FamilyCase{"FolderOtherVerb", "PUT", "/family", "", false, "verb PUT not supported", {}},
        FamilyCase{"Listing", "GET", "/family/", "", true, "", {"wait", "a", "fixed"}},
        FamilyCase{"Profile", "GET", "/family/a", "", true, "", {"FamilyProfile:a"}},
        FamilyCase{"Missing", "GET", "/family/nosuch", "", false, "object not found", {}},
        FamilyCase{"MissingDelete", "DELETE", "/family/nosuch", "", false, "object not found", {}},
        FamilyCase{"ProfileOtherVerb", "PUT", "/family/a", "", false, "verb PUT not supported", {}},
        FamilyCase{"NotRemovable",
                   "DELETE",
                   "/family/fixed",
                   "",
                   false,
                   "family profile 'fixed' not removable",
                   {}},
        FamilyCase{
            "PostWithoutObject", "POST", "/family/b", "", false, "no request object found", {}},
        FamilyCase{"UnknownMethod", "GET", "/family", "nosuch", false, "object not found", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FamilyProfile, StoreAndRemoveReachTheHostOnlyWhenDone) {
    FamilyFixture fixture;
    ASSERT_TRUE(fixture.started);
    ASSERT_TRUE(fixture.Post("a", "a", "first").success);
    EXPECT_EQ("first", fixture.StoredNote("a"));

    // The gate refuses: the stored profile stays, the host hears nothing.
    g_familyHost.refusal = "host says no";
    // Uses the same id with a new note, so the note read back shows whether the refused version
    // has replaced the stored one.
    auto refused = fixture.Post("a", "a", "second");
    EXPECT_FALSE(refused.success);
    EXPECT_EQ("host says no", refused.reason);
    EXPECT_EQ("first", fixture.StoredNote("a"));
    g_familyHost.refusal.clear();
    // A gate that gives no reason: the refusal still says why.
    g_familyHost.mute = true;
    // The gate left the error empty, so the base class builds the text from the profile's name,
    // familyProfile.
    EXPECT_EQ("familyProfile refused by the host", fixture.Post("a", "a", "third").reason);
    EXPECT_EQ("first", fixture.StoredNote("a"));
    g_familyHost.mute = false;

    // A posted profile under another id is refused before it reaches a profile.
    EXPECT_EQ("objectid mismatch with content", fixture.Post("a", "xyz", "x").reason);
    EXPECT_EQ("(object not found)", fixture.StoredNote("xyz"));
    // Only the folder's own class is taken.
    auto* objects = new fwk::s_list_iserialize;
    // A profile too, but not a FamilyProfile, so AsProfile gives null for it.
    objects->push_back(new kmbtest::TestProfile("a"));
    EXPECT_EQ("no familyProfile in request", fixture.Ask("POST", "/family/a", {}, objects).reason);

    EXPECT_TRUE(fixture.Ask("DELETE", "/family/a").success);
    EXPECT_EQ("(object not found)", fixture.StoredNote("a"));
    // Five posts were refused in between and none of them shows up: only the one store and the one
    // removal that were completed reach the host.
    EXPECT_EQ((std::vector<std::string>{"stored a", "removed a"}), g_familyHost.notices);
}

TEST(FamilyProfile, ByteFormKeepsTheHeaderUntilEveryFieldIsRead) {
    FamilyProfile written("w");
    written.note = "n";
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(written.Serialize(buffer));

    FamilyProfile read("before");
    // A second buffer over the same bytes, so that the first one stays available for the cut and
    // patched copies.
    fwk::cSerializeBuffer whole(buffer.Data(), buffer.Size());
    ASSERT_TRUE(read.Deserialize(whole));
    EXPECT_EQ("w", read.GetObjectId());
    EXPECT_EQ("n", read.note.str());

    // Cut inside the own field: the header stays as it was.
    FamilyProfile cut("before");
    // One byte less falls inside the note, after the header has been read in full. The id must
    // still be the old one, so the header may be taken over only when the fields have been read
    // too.
    fwk::cSerializeBuffer shorter(buffer.Data(), buffer.Size() - 1);
    EXPECT_FALSE(cut.Deserialize(shorter));
    EXPECT_EQ("before", cut.GetObjectId());

    // Version 257 reads as 1; version 2 is refused.
    for (const int version : {257, 2}) {
        fwk::cSerializeBuffer other(buffer.Data(), buffer.Size());
        std::vector<unsigned char> bytes(buffer.Data(), buffer.Data() + buffer.Size());
        // The version is stored low byte first. 257 is 0x0101, giving the bytes 1 and 1, and only
        // the low byte counts, so it passes as version 1; 2 gives the bytes 2 and 0 and is
        // refused.
        bytes[0] = static_cast<unsigned char>(version & 0xFF);
        bytes[1] = static_cast<unsigned char>(version >> 8);
        fwk::cSerializeBuffer patched(bytes.data(), bytes.size());
        FamilyProfile again("before");
        EXPECT_EQ(version == 257, again.Deserialize(patched)) << version;
    }
}

TEST(FamilyProfile, XmlAndTextForms) {
    FamilyProfile profile("p1");
    profile.note = "hello";
    xmlNode* node = xmlNewNode(nullptr, BAD_CAST "x");
    ASSERT_TRUE(profile.Serialize(node, nullptr));
    EXPECT_EQ("family-profile", xml::xmlNodeGetName(node));
    std::string value;
    EXPECT_TRUE(xml::xmlAttrGetContentByName(node, value, "id"));
    EXPECT_EQ("p1", value);
    // Collects the children in document order: the description from the base class has to come
    // before the profile's own field.
    std::vector<std::string> children;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        children.push_back(xml::xmlNodeGetName(child));
    }
    EXPECT_EQ((std::vector<std::string>{"description", "note"}), children);
    // A name given by the caller takes the place of the default element and renames the existing
    // node.
    ASSERT_TRUE(profile.Serialize(node, "y"));
    EXPECT_EQ("y", xml::xmlNodeGetName(node));
    xmlFreeNode(node);
    // A null node makes writing fail instead of crashing. Reading a profile from XML is not
    // offered at all, and the error says so.
    xmlNode* none = nullptr;
    EXPECT_FALSE(profile.Serialize(none, nullptr));
    std::string error;
    EXPECT_FALSE(profile.Deserialize(none, error));
    EXPECT_EQ("not implemented", error);

    EXPECT_EQ("type=FamilyProfile\r\nid=p1\r\ndescription=family profile", profile.ToString("SI"));
    EXPECT_EQ("typeinfo=FamilyProfile, type=FamilyProfile, id=p1, description=family profile",
              profile.ToString(""));
}

TEST(FamilyTransaction, OneRequestAtATimeAndEveryEndAnswersOnce) {
    FamilyFixture fixture;
    ASSERT_TRUE(fixture.started);
    FamilyFolder* folder = fixture.familyFolder;
    // The count before any request. Each way a transaction can end has to come back to it; a
    // higher count would keep the folder alive for good.
    const int refs = folder->GetRefCount();

    // The host answers: the request is answered and the folder's reference is back.
    auto pending = fixture.Send("GET", "/family", {{"method", "wait"}});
    ASSERT_TRUE(pending.taken);
    // An open transaction holds one reference, so the folder can't go away while the host still
    // owes an answer.
    EXPECT_EQ(refs + 1, folder->GetRefCount());
    // A second request while the first waits takes its turn after it.
    auto second = fixture.Send("GET", "/family", {{"method", "wait"}});
    ASSERT_TRUE(second.taken);
    EXPECT_EQ(1u, folder->WaitingCount());
    // Answers the first request and at once opens the transaction of the second, which leaves the
    // queue.
    folder->Have("");
    auto answer = fixture.Collect(pending);
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(0u, folder->WaitingCount());
    EXPECT_TRUE(folder->TransactionIsActive()) << "the second one waits for the host now";
    folder->Have("");
    EXPECT_TRUE(fixture.Collect(second).success);
    EXPECT_EQ(refs, folder->GetRefCount());

    // The host never answers: "transaction timeout" after 2000 ms on the test clock.
    pending = fixture.Send("GET", "/family", {{"method", "wait"}});
    ASSERT_TRUE(pending.taken);
    // Moves only the test clock. The timeout takes effect when the loop runs once on the next
    // line.
    fwk::cClock::Advance(2000);
    fixture.host.RunOnce(0);
    answer = fixture.Collect(pending);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ("transaction timeout", answer.reason);
    EXPECT_EQ(refs, folder->GetRefCount());
    // A late host answer finds nothing open.
    EXPECT_EQ(nullptr, fixture.processor->GetTransaction<FamilyFolder>(pending.tid));

    // The requester goes away: no answer, the reference is given back.
    pending = fixture.Send("GET", "/family", {{"method", "wait"}});
    fixture.processor->CloseTransaction(nullptr);
    // Compare the timeout above, which does answer: with the requester gone there is nobody to
    // tell, but the reference still has to be returned.
    EXPECT_FALSE(fixture.Collect(pending).answered);
    EXPECT_EQ(refs, folder->GetRefCount());
    EXPECT_FALSE(folder->TransactionIsActive());
}

// A busy node's queue is shared between users: one user holds at most 8 of its 16
// places; when all are taken, a user holding at least two fewer than the user with the
// most takes that user's latest place, which is answered busy. The rest keep their
// turn in arrival order.
struct ShareCase {
    // A queue as it stands, one more request, and what must happen to both.
    const char* name;
    std::vector<std::string> waiting; // the users of the requests that wait, in order
    const char* newcomer;
    bool taken;    // the newcomer gets a place
    int displaced; // the waiting request that gives its place up, or -1
};

// Spells out runs of the same user: b 7 and a 8 become seven times b followed by eight times a,
// which fixes the place of each request in the queue.
std::vector<std::string> Users(std::initializer_list<std::pair<const char*, int>> runs) {
    std::vector<std::string> users;
    for (const auto& [user, count] : runs) {
        users.insert(users.end(), static_cast<std::size_t>(count), user);
    }
    return users;
}

class QueueShareTest : public ::testing::TestWithParam<ShareCase> {};

TEST_P(QueueShareTest, EveryUserFindsAPlaceUnlessSharesAreEven) {
    const ShareCase& c = GetParam();
    FamilyFixture fixture;
    ASSERT_TRUE(fixture.started);
    FamilyFolder* folder = fixture.familyFolder;
    const std::map<std::string, std::string> wait{{"method", "wait"}};
    // Takes the open transaction, so that the requests after it have to wait. It is not in the
    // queue and does not count towards anyone's share.
    const auto open = fixture.Send("GET", "/family", wait, nullptr, "opener");
    std::vector<kmbtest::ProcessorFixture::Pending> queued;
    for (const std::string& user : c.waiting) {
        queued.push_back(fixture.Send("GET", "/family", wait, nullptr, user));
    }
    // Makes sure that the starting queue was accepted in full; otherwise the displaced index below
    // would point at the wrong request.
    ASSERT_EQ(c.waiting.size(), folder->WaitingCount());
    const auto newcomer = fixture.Send("GET", "/family", wait, nullptr, c.newcomer);

    // The requests expected to get their turn, in order: those still waiting, then the newcomer if
    // it was taken.
    std::vector<fwk::s_uuid> turns;
    for (std::size_t i = 0; i < queued.size(); ++i) {
        // A response at this point can only be the busy answer, as the host has not said anything
        // yet.
        const bool answered = fixture.processor->GetInternalResponse(queued[i].tid) != nullptr;
        EXPECT_EQ(static_cast<int>(i) == c.displaced, answered) << i;
        if (answered) {
            EXPECT_EQ(kmb::kBusyReason, fixture.Collect(queued[i]).reason);
        } else {
            turns.push_back(queued[i].tid);
        }
    }
    if (c.taken) {
        turns.push_back(newcomer.tid);
    } else {
        EXPECT_EQ(kmb::kBusyReason, fixture.Collect(newcomer).reason);
    }
    // Each Have ends the current transaction and opens the next. The first one therefore answers
    // the opener, after which the first id in turns must be the open one.
    for (const fwk::s_uuid& tid : turns) {
        folder->Have("");
        ASSERT_EQ(tid, folder->GetTransactionId()) << "in arrival order";
    }
    // Ends the last turn; after it the folder is idle with an empty queue.
    folder->Have("");
    EXPECT_FALSE(folder->TransactionIsActive());
    EXPECT_EQ(0u, folder->WaitingCount());
    EXPECT_TRUE(fixture.Collect(open).success);
}

// Interleaves two users: with 8 rounds the first has the even places 0 to 14 and the second the
// odd ones 1 to 15.
std::vector<std::string> Alternating(const char* one, const char* other, int rounds) {
    std::vector<std::string> users;
    for (int i = 0; i < rounds; ++i) {
        users.push_back(one);
        users.push_back(other);
    }
    return users;
}

// With a and b at 8 each the queue is full; admin holds none, so the latest place of a, 14, goes.
// In the second case a has places 7 to 14 and c holds 1 against 8, so 14 goes again. With 7
// against 8, or 0 against 1 in EvenShares, the gap is one and the newcomer is refused.
// UserAtItsBound is refused although eight places are free; RoomLeft takes the sixteenth.
INSTANTIATE_TEST_SUITE_P(
    Queue, QueueShareTest,
    ::testing::Values(
        // Two read-only users at the bound do not keep an administrator out.
        ShareCase{"TwoUsersAtTheBound", Alternating("a", "b", 8), "admin", true, 14},
        ShareCase{"FullestGivesItsLatest", Users({{"b", 7}, {"a", 8}, {"c", 1}}), "c", true, 14},
        ShareCase{"OneFewerOnlyWouldSwap", Users({{"a", 8}, {"b", 7}, {"c", 1}}), "b", false, -1},
        ShareCase{"EvenShares",
                  {"u0", "u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "u9", "u10", "u11", "u12",
                   "u13", "u14", "u15"},
                  "x",
                  false,
                  -1},
        ShareCase{"UserAtItsBound", Users({{"a", 8}}), "a", false, -1},
        ShareCase{"RoomLeft", Users({{"a", 8}, {"b", 7}}), "c", true, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A payload with one base64 field, known to both factories.
class FamilyPayload : public kmb::cKmbPayload {
public:
    static std::string sTypeName() { return "ccKmbFamilyPayload"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    // Writes the version ahead of the field, in the order in which Deserialize reads them; the
    // blob is skipped if the version fails.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override {
        return SerializeVersion(buffer) && blob.Serialize(buffer);
    }
    bool Deserialize(fwk::cSerializeBuffer& buffer) override {
        return ReadVersion(buffer, "903") && blob.Deserialize(buffer);
    }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    // Fails on a null node. A null or empty name falls back to family-payload.
    bool Serialize(xmlNode*& node, const char* name) const override {
        if (!BeginElement(node, name, "family-payload")) {
            return false;
        }
        kmb::WriteBase64Child(node, "blob", blob.GetData());
        return true;
    }
    // BeginRead checks the node and its version and clears an old error, which matters because the
    // loop and the result both depend on error being empty.
    bool Deserialize(xmlNode*& node, std::string& error) override {
        if (!BeginRead(node, error)) {
            return false;
        }
        // Stops at the first child that can't be read. Each child is offered to the reader, which
        // takes only a blob marked as base64 and passes over others without an error.
        for (xmlNode* child = node->children; child != nullptr && error.empty();
             child = child->next) {
            kmb::ReadBase64Child(child, "blob", blob.GetData(), error);
        }
        return error.empty();
    }
    std::string ToString(const std::string&) const override { return TypeInfo(); }

    fwk::s_data blob;
};
// The first registration finds the class by its type name, the next one by its XML element name,
// which is the key the XML test uses.
fwk::RegisterObject<FamilyPayload> r_FamilyPayload;
kmb::RegisterKmbObject<FamilyPayload> e_FamilyPayload("family-payload");

// One XML text and what reading it must give: the result, the exact error and the decoded bytes.
struct PayloadXmlCase {
    const char* name;
    const char* xml;
    bool ok;
    const char* error;
    const char* blob;
};

class PayloadXmlTest : public ::testing::TestWithParam<PayloadXmlCase> {};

TEST_P(PayloadXmlTest, ReadsAsTheFamilySays) {
    const PayloadXmlCase& c = GetParam();
    xmlDoc* doc = xml::xmlParseSafe(c.xml);
    ASSERT_NE(nullptr, doc);
    xmlNode* root = xmlDocGetRootElement(doc);
    // Goes through the factory instead of making the payload directly, so the registration under
    // the element name is tested as well.
    fwk::ISerialize* object = kmb::KmbObjectFactory("family-payload");
    ASSERT_NE(nullptr, object);
    auto* payload = dynamic_cast<FamilyPayload*>(object);
    ASSERT_NE(nullptr, payload);
    // A leftover text that reading has to clear; otherwise the successful cases would fail on it.
    std::string error = "stale";
    EXPECT_EQ(c.ok, payload->Deserialize(root, error));
    EXPECT_EQ(c.error, error);
    // Built with an explicit length, since the decoded data is bytes with no terminating zero to
    // rely on.
    EXPECT_EQ(c.blob, std::string(reinterpret_cast<const char*>(payload->blob.GetData().Data()),
                                  payload->blob.GetData().Size()));
    // The root node belongs to the document and is freed with it; the payload is a separate object
    // and needs its own release.
    object->Release();
    xmlFreeDoc(doc);
}

// aGk= is base64 for hi. Without the encoding attribute the child is ignored: reading succeeds and
// the blob stays empty. Version 2 is refused before the blob is read, while 257 passes as 1, as in
// the byte form.
INSTANTIATE_TEST_SUITE_P(
    Children, PayloadXmlTest,
    ::testing::Values(
        PayloadXmlCase{"Base64", "<p><blob encoding=\"b64\">aGk=</blob></p>", true, "", "hi"},
        PayloadXmlCase{"NoEncodingPassedOver", "<p><blob>aGk=</blob></p>", true, "", ""},
        PayloadXmlCase{"BadBase64", "<p><blob encoding=\"b64\">!!</blob></p>", false,
                       "blob base64 failed", ""},
        PayloadXmlCase{"OtherVersion", "<p version=\"2\"><blob encoding=\"b64\">aGk=</blob></p>",
                       false, "ccKmbFamilyPayload invalid xml version 2", ""},
        PayloadXmlCase{"Version257", "<p version=\"257\"><blob encoding=\"b64\">aGk=</blob></p>",
                       true, "", "hi"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PayloadFamily, FactoriesAndNullNodes) {
    EXPECT_EQ(nullptr, kmb::KmbObjectFactory("no-such-element"));
    FamilyPayload payload;
    xmlNode* none = nullptr;
    std::string error;
    EXPECT_FALSE(payload.Deserialize(none, error));
    EXPECT_EQ("no xml node", error);
    EXPECT_FALSE(payload.Serialize(none, nullptr));
    xmlNode* node = xmlNewNode(nullptr, BAD_CAST "x");
    // An empty name counts like a missing one, so the node x gets the default element name.
    ASSERT_TRUE(payload.Serialize(node, ""));
    EXPECT_EQ("family-payload", xml::xmlNodeGetName(node));
    xmlFreeNode(node);
    EXPECT_EQ("typeinfo=ccKmbFamilyPayload", payload.ToString(""));
}

} // namespace
