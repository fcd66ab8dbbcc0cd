// The HTTP resource tier and its jobs against a recording owner, on the test clock.
#include "fwk/GC.h"
#include "fwk/cClock.h"
#include "fwk/cMessageSink.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_uuid.h"
#include "fwktest/TraceCapture.h"
#include "kmb/IKmbJobProtocol.h"
#include "kmb/IKmbTierProtocol.h"
#include "kmb/cKmbHostTransaction.h"
#include "kmb/cKmbJob.h"
#include "kmb/cKmbTier.h"
#include "treekit/xml.h"
#include "wirekit/cHttpBase.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// Used both as the "device.id" property and as the Device-ID header that Request sends, so
// ordinary requests pass the tier's device check.
const char* const kDevice = "LCB0000000001";

// A payload with an XML form: element "item" with its text.
class Item : public fwk::ISerialize {
public:
    // `type` sets the reported type name, which lets a test make several items look like one
    // shared type.
    explicit Item(std::string text, std::string type = "Item")
        : m_text(std::move(text)), m_type(std::move(type)) {}
    int Version() const override { return 1; }
    std::string TypeName() const override { return m_type; }
    bool Serialize(fwk::cSerializeBuffer&) const override { return false; }
    bool Deserialize(fwk::cSerializeBuffer&) override { return false; }
    using fwk::ISerialize::Deserialize;
    // Adds a "v" child to the node it is given instead of replacing its content. Writing items "1"
    // and "2" into one node therefore yields <item><v>1</v><v>2</v></item>, which the merge test
    // relies on.
    bool Serialize(xmlNode*& node, const char* name) const override {
        // A magic text that makes writing fail, for the test of an object that cannot be turned
        // into XML.
        if (m_text == "unwritable") {
            return false;
        }
        // Without a name from the caller the element calls itself "item"; a given name leaves the
        // node's name alone.
        if (name == nullptr || *name == '\0') {
            xml::xmlNodeSetName(node, "item");
        }
        xml::xmlNodeAddChild(node, "v", m_text);
        return true;
    }
    std::string ToString(const std::string&) const override { return m_text; }

private:
    std::string m_text;
    std::string m_type;
};

// One final or interim reply as it reaches OnKmbTierResponse; a queued request can produce two of
// them, a 202 first and its result later.
struct Answer {
    bool success;
    std::string requestId;
    unsigned short code;
    std::string content;
    std::string type;
};

// The HAN session's part: records what the tier and its jobs ask.
class Owner : public fwk::cMessageSink, public IKmbJobProtocol, public IKmbTierProtocol {
public:
    explicit Owner(fwk::cService* service) : fwk::cMessageSink(service, "owner") {}

    // Only records the job, so it stays open until the test answers it through TierTest::Answer or
    // lets time run out. The id is recorded even if forwardOk is false.
    bool OnKmbObjectRequest(cKmbJob* job, cHttpRequest*, fwk::s_list_iserialize* objects,
                            unsigned char fragmentation) override {
        forwarded.push_back(job->GetId().ToString(""));
        lastFragmentation = fragmentation;
        if (objects != nullptr) {
            // The list comes with a reference that the receiver has to give back, whether or not
            // the forward succeeds.
            objects->Release();
        }
        return forwardOk;
    }
    bool OnKmbObjectRequestNext(cKmbJob* job) override {
        next.push_back(job->GetId().ToString(""));
        return true;
    }
    bool OnKmbObjectRequestCancel(cKmbJob* job) override {
        cancelled.push_back(job->GetId().ToString(""));
        return true;
    }
    // Closes the loop: the job's result goes back into the tier, which sends it on to
    // OnKmbTierResponse, where it lands in `answers`.
    bool OnKmbObjectResponse(cKmbJob* job, bool success, unsigned short code,
                             const std::string& content, const std::string& type) override {
        tier->SendHttpResponse(job, success, code, content, type);
        return true;
    }
    bool OnKmbObjectValidate(cKmbJob*, xmlDoc*, std::string& error) override {
        // An empty refusal means the document is valid; any other text is the reason handed back
        // to the job.
        error = validatorRefusal;
        return error.empty();
    }
    bool OnKmbSendHttpRequest(cKmbJob*, const fwk::s_uuid& id, const std::string& method,
                              const std::string& resource, const std::string& content,
                              std::string& error, const std::string&) override {
        // Checked before recording, so a refused request never shows up in `sent`.
        if (refuseSend) {
            error = "HTTP request cannot be sent";
            return false;
        }
        sent.push_back(id.ToString("") + " " + method + " " + resource + " " + content);
        return true;
    }
    bool refuseSend = false;
    void OnKmbHttpRequestResult(cKmbJob*, const fwk::s_uuid& id, bool success,
                                const std::string& reason) override {
        // One string per outcome, "<id> ok" or "<id> failed: <reason>", so tests can compare the
        // whole outcome at once.
        results.push_back(id.ToString("") + (success ? " ok" : " failed: " + reason));
    }
    bool OnKmbTierResponse(cKmbTier*, bool success, const std::string& requestId,
                           unsigned short code, const std::string& content,
                           const std::string& type) override {
        answers.push_back({success, requestId, code, content, type});
        return true;
    }

    // Set by the fixture after construction, because the tier itself needs the owner in its
    // constructor.
    cKmbTier* tier = nullptr;
    bool forwardOk = true;
    std::string validatorRefusal;
    unsigned char lastFragmentation = 0;
    std::vector<std::string> forwarded, next, cancelled, sent, results;
    std::vector<Answer> answers;
};

class TierTest : public ::testing::Test {
protected:
    TierTest() {
        fwk::cClock::Set(1'000'000);
        fwk::fwkProperties().SetStringForKey("device.id", kDevice);
        // Taken after the members exist but before the tier starts, so the count covers them and
        // any later surplus comes from the test itself.
        m_gcBefore = fwk::GC::Count();
        owner.tier = &tier;
        tier.SetEnvelopes("envelope-pux-in", "envelope-pux-out");
        tier.Start();
    }
    ~TierTest() override {
        // Ends the remaining jobs before objects are counted. A test may have stopped the tier
        // already, so Stop has to bear a second call.
        tier.Stop();
        EXPECT_EQ(fwk::GC::Count(), m_gcBefore) << "a job or request was left behind";
        fwk::cClock::Release();
    }

    // One request of the peer under the HTTP id `id`.
    void Request(const std::string& id, const std::string& method,
                 const std::string& transaction = "", const std::string& body = "",
                 bool withDevice = true) {
        // The helper releases its reference right after the call; a job that outlives the call
        // must hold the request itself, and the count in the destructor shows if one is never
        // released.
        auto* request = new cHttpRequest(method, "/pux/kmb/cls", "HTTP/1.1");
        request->SetRequestId(id);
        if (withDevice) {
            request->AddHeader("Device-ID", kDevice);
        }
        // An empty `transaction` sends no header at all. Such a request still joins the queue if
        // an earlier "begin" is pending.
        if (!transaction.empty()) {
            request->AddHeader("Transaction", transaction);
        }
        request->SetContent(body);
        tier.OnHttpRequest(request);
        request->Release();
    }
    // The processor's final answer to the job forwarded n-th.
    void Answer(std::size_t n, bool success = true, fwk::s_list_iserialize* objects = nullptr,
                const std::string& reason = "") {
        // `n` counts forwarded jobs, not requests: a queued request has no index until it runs,
        // and at() throws if there is none. The ASSERT below leaves only this helper, not the
        // calling test.
        cKmbJob* job = cKmbJob::GetKmbJobById(owner.forwarded.at(n));
        ASSERT_NE(job, nullptr);
        // The second argument says whether more parts follow; false makes this the final answer.
        job->OnCoreResponse(success, false, reason, objects);
    }
    void Advance(unsigned sec) {
        // The clock counts in milliseconds. Moving it fires nothing by itself; the service pass
        // that follows handles the timers now due.
        fwk::cClock::Advance(sec * 1000LL);
        service.RunOnce(0);
    }

    // Declaration order matters: the owner is built on the service and the tier on the owner, and
    // they are destroyed the other way round.
    fwk::cService service;
    Owner owner{&service};
    cKmbTier tier{&owner};
    std::size_t m_gcBefore = 0;
};

TEST_F(TierTest, ATransactionQueuesUntilCommitThenRunsInOrder) {
    // The first two requests get a 202 at once and their real result after the commit, while the
    // commit gets only its result. That makes five answers for three requests.
    Request("1", "POST", "begin");
    Request("2", "POST");
    ASSERT_EQ(owner.answers.size(), 2u);
    EXPECT_EQ(owner.answers[0].code, 202);
    EXPECT_EQ(owner.answers[1].code, 202);
    EXPECT_TRUE(owner.forwarded.empty()) << "nothing runs before the commit";
    Request("3", "POST", "commit");
    ASSERT_EQ(owner.forwarded.size(), 1u);
    Answer(0);
    ASSERT_EQ(owner.forwarded.size(), 2u) << "a finished job starts the next";
    Answer(1);
    Answer(2);
    ASSERT_EQ(owner.answers.size(), 5u);
    EXPECT_EQ(owner.answers[2].requestId, "1");
    EXPECT_EQ(owner.answers[3].requestId, "2");
    EXPECT_EQ(owner.answers[4].requestId, "3");
    EXPECT_EQ(owner.answers[4].code, 201);
    EXPECT_EQ(tier.PendingCount(), 0u);
}

// The limit is tested before a job is added: with 10 pending the 11th still fits, with 11 pending
// the 12th is refused and takes the whole queue with it.
TEST_F(TierTest, ElevenPendingRefuseTheTwelfthAndDiscardTheQueue) {
    for (int i = 0; i < 10; ++i) {
        Request(std::to_string(i), "POST", "begin");
    }
    EXPECT_EQ(tier.PendingCount(), 10u);
    Request("10", "POST", "begin");
    EXPECT_EQ(tier.PendingCount(), 11u) << "the 11th is still queued";
    Request("11", "POST", "begin");
    EXPECT_EQ(owner.answers.back().code, 500);
    EXPECT_EQ(owner.answers.back().content, "To many transactions jobs");
    EXPECT_EQ(tier.PendingCount(), 0u);
}

// `name` becomes the test's suffix, so it must be unique and made of letters and digits; `text` is
// the exact answer expected.
struct RefusalCase {
    const char* name;
    const char* method;
    const char* transaction;
    bool withDevice;
    const char* text;
};

class TierRefusal : public TierTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TierRefusal, WithJobsPendingIsAnswered500AndDiscardsThem) {
    const RefusalCase& c = GetParam();
    Request("1", "POST", "begin");
    Request("2", c.method, c.transaction, "", c.withDevice);
    // Answer 0 is the 202 of the queued "begin" and answer 1 the refusal. The discarded job gets
    // no further answer.
    ASSERT_EQ(owner.answers.size(), 2u);
    EXPECT_FALSE(owner.answers[1].success);
    EXPECT_EQ(owner.answers[1].code, 500);
    EXPECT_EQ(owner.answers[1].requestId, "2");
    EXPECT_EQ(owner.answers[1].content, c.text);
    EXPECT_EQ(tier.PendingCount(), 0u);
    EXPECT_TRUE(owner.forwarded.empty());
}

// "GetInTransaction" carries no Transaction header and is refused only because a job is pending,
// whereas "GetBegin" names the transaction itself. The odd spelling in the texts is what the tier
// sends.
INSTANTIATE_TEST_SUITE_P(
    Cases, TierRefusal,
    ::testing::Values(
        RefusalCase{"GetInTransaction", "GET", "", true, "Transaction not allowed for methode GET"},
        RefusalCase{"GetBegin", "GET", "begin", true, "Transaction not allowed for methode GET"},
        RefusalCase{"NoDeviceId", "POST", "", false, "Missing/Invalid HTTP-Header 'Device-ID'"},
        RefusalCase{"UnknownTransaction", "POST", "rollback", true,
                    "Transaction mode not supported"}),
    [](const auto& info) { return std::string(info.param.name); });

// The "commit" request waits behind the transaction's jobs without an answer; when
// one of them fails, it still gets one, so its connection is never held.
TEST_F(TierTest, AFailedTransactionStillAnswersItsCommit) {
    Request("1", "POST", "begin");
    Request("2", "POST", "commit");
    // The commit starts only the first job; the commit request waits behind it.
    ASSERT_EQ(owner.forwarded.size(), 1u);
    Answer(0, false, nullptr, "store failed");
    ASSERT_EQ(owner.answers.size(), 3u);
    // Index 0 holds the earlier 202 for request 1, so its failure is at 1 and the commit's at 2.
    EXPECT_EQ(owner.answers[1].requestId, "1");
    EXPECT_EQ(owner.answers[1].code, 501);
    EXPECT_EQ(owner.answers[2].requestId, "2");
    EXPECT_EQ(owner.answers[2].code, 500);
    EXPECT_EQ(owner.answers[2].content, "Transaction aborted: an earlier request of it failed");
    EXPECT_EQ(owner.forwarded.size(), 1u) << "the commit itself never runs";
    EXPECT_EQ(tier.PendingCount(), 0u);
}

TEST_F(TierTest, ABusyNodeIsAnswered503) {
    Request("1", "GET");
    // This one reason maps to 503, while other failures of the processor, such as "store failed",
    // give 501.
    Answer(0, false, nullptr, kmb::kBusyReason);
    ASSERT_EQ(owner.answers.size(), 1u);
    EXPECT_EQ(owner.answers[0].code, 503);
    EXPECT_NE(owner.answers[0].content.find(kmb::kBusyReason), std::string::npos);
}

// A verb is part of what the host checks for rights: only those the resources serve
// travel on, exactly.
TEST_F(TierTest, AVerbTheResourcesDoNotServeIsAnswered501) {
    // The last entry begins with a served verb, so a check that compared only the start of the
    // verb would let it through.
    for (const char* verb : {"HEAD", "PUT", "GET@/pux/kmb/han/"}) {
        Request("1", verb);
    }
    ASSERT_EQ(owner.answers.size(), 3u);
    // Qualified because plain Answer names the fixture's helper method here.
    for (const ::Answer& answer : owner.answers) {
        EXPECT_EQ(answer.code, 501);
        EXPECT_NE(answer.content.find("verb not supported"), std::string::npos);
    }
    EXPECT_TRUE(owner.forwarded.empty());
}

TEST_F(TierTest, ACommitWithAnEmptyQueueRunsItself) {
    // With nothing queued there is nothing to wait for, so the request is forwarded at once. A
    // successful DELETE gives 204 and no body, where a POST gives 201.
    Request("7", "DELETE", "commit");
    ASSERT_EQ(owner.forwarded.size(), 1u);
    Answer(0);
    ASSERT_EQ(owner.answers.size(), 1u);
    EXPECT_EQ(owner.answers[0].code, 204);
    EXPECT_EQ(owner.answers[0].content, "");
}

TEST_F(TierTest, AnAnswerBecomesTheEnvelopeAndAFailureTheErrorDocument) {
    Request("1", "GET");
    auto* objects = new fwk::s_list_iserialize;
    // Both items report the type "Item" and still get an element each: an equal type name alone
    // does not merge objects, unlike the shared type in the later merge test.
    objects->push_back(new Item("a"));
    objects->push_back(new Item("b"));
    Answer(0, true, objects);
    // The list stays the test's own after the answer, so the test gives up the creation reference
    // itself.
    objects->Release();
    Request("2", "GET");
    Answer(1, false, nullptr, "a < b & c");
    ASSERT_EQ(owner.answers.size(), 2u);
    EXPECT_EQ(owner.answers[0].code, 200);
    EXPECT_EQ(owner.answers[0].type, "xml");
    EXPECT_NE(owner.answers[0].content.find("<envelope-pux-out xmlns=\"urn:schema-smgw:kmb-2-0\">"
                                            "<item><v>a</v></item><item><v>b</v></item>"),
              std::string::npos)
        << owner.answers[0].content;
    EXPECT_EQ(owner.answers[1].code, 501);
    // Compared as a whole, so the declaration, the namespace and the escaping of < and & are all
    // fixed by this text.
    EXPECT_EQ(owner.answers[1].content,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><envelope-pux-out "
              "xmlns=\"urn:schema-smgw:kmb-2-0\"><error><description>a &lt; b &amp; "
              "c</description></error></envelope-pux-out>");
}

// The error document is what it declares: UTF-8. A reason's UTF-8 passes unchanged;
// a byte that begins no well-formed sequence is read as ISO-8859-1.
struct ReasonCase {
    const char* name;
    const char* reason;
    const char* description; // the text a parser reads back
};

class ErrorDocumentTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ErrorDocumentTest, ReadsBackAsItsReason) {
    // Static, so the document can be tested without a tier or a job.
    const std::string document = cKmbJob::CreateXmlReason(GetParam().reason, "envelope-pux-out");
    xmlDoc* doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr,
                                nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(nullptr, doc) << document;
    // Text content of the root includes all its descendants; the description is the only text in
    // the document, so this is the reason after unescaping.
    xmlChar* text = xmlNodeGetContent(xmlDocGetRootElement(doc));
    EXPECT_EQ(GetParam().description, std::string(reinterpret_cast<const char*>(text)));
    // xmlNodeGetContent returns a copy that the caller must free, separately from the document.
    xmlFree(text);
    xmlFreeDoc(doc);
}

// Malformed input is converted byte by byte. In "Latin1", F6 is followed by a plain "s", so it
// becomes U+00F6, written C3 B6. "CutSequence" lacks its third byte, so E2 and 82 turn into C3 A2
// and C2 82. The last three look like sequences but are not allowed ones: C0 AF is a two-byte form
// of "/", ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be U+110000, one past the
// last code point.
INSTANTIATE_TEST_SUITE_P(
    Reasons, ErrorDocumentTest,
    ::testing::Values(
        ReasonCase{"Markup", "a < b & c > d", "a < b & c > d"},
        ReasonCase{"Utf8", "unknown KMB object 'Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC\xF0\x9F\x94\x8C'",
                   "unknown KMB object 'Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC\xF0\x9F\x94\x8C'"},
        ReasonCase{"Latin1", "Testtaste kurz ausgel\xF6st.", "Testtaste kurz ausgel\xC3\xB6st."},
        ReasonCase{"CutSequence", "x\xE2\x82", "x\xC3\xA2\xC2\x82"},
        ReasonCase{"Overlong", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        ReasonCase{"Surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        ReasonCase{"PastUnicode", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TierTest, SharedTypesMergeAndAnUnwritableObjectKeepsItsPlace) {
    fwk::s_list_iserialize objects;
    objects.push_back(new Item("1", "ccKmbSystemStatus"));
    objects.push_back(new Item("unwritable"));
    // Shares its type with the first object and is written into that one's element, although
    // another object stands between them.
    objects.push_back(new Item("2", "ccKmbSystemStatus"));
    fwktest::TraceCapture traces;
    const std::string xml = cKmbJob::KmbObjectsToXmlContent(objects, "out");
    // The item that cannot be written leaves an empty <xxx> element in its position, and the
    // failure is traced.
    EXPECT_NE(xml.find("<item><v>1</v><v>2</v></item><xxx></xxx>"), std::string::npos) << xml;
    bool traced = false;
    for (const auto& entry : traces.Entries()) {
        traced |= entry.module == "KMBOBJECT" && entry.id == "001";
    }
    EXPECT_TRUE(traced);
}

TEST_F(TierTest, FragmentsAskForMoreAndEachRestartsTheTimer) {
    // The property is read while the request is handled, so it can be removed right afterwards and
    // does not leak into other tests.
    fwk::fwkProperties().SetStringForKey("kmb.fragmentation", "3");
    Request("1", "GET");
    fwk::fwkProperties().RemoveKey("kmb.fragmentation");
    EXPECT_EQ(owner.lastFragmentation, 3);
    cKmbJob* job = cKmbJob::GetKmbJobById(owner.forwarded.at(0));
    Advance(80);
    fwk::s_list_iserialize part;
    part.push_back(new Item("x"));
    job->OnCoreResponse(true, true, "", &part);
    EXPECT_EQ(owner.next.size(), 1u);
    // Now 160 s after the request, well past the 90 s limit, but only 80 s after the last part.
    // Without the restart the job would be gone.
    Advance(80);
    ASSERT_NE(cKmbJob::GetKmbJobById(owner.forwarded.at(0)), nullptr) << "160 s, but 80 s a step";
    job->OnCoreResponse(true, false, "", &part);
    ASSERT_EQ(owner.answers.size(), 1u);
    EXPECT_EQ(owner.answers[0].code, 200);
}

TEST_F(TierTest, TheProcessorTakingTooLongIsAnswered500AndCancelled) {
    Request("1", "GET");
    // Brackets the limit: nothing happens at 89 s, and the next second reaches 90 s and ends the
    // job.
    Advance(89);
    EXPECT_TRUE(owner.answers.empty());
    Advance(1);
    ASSERT_EQ(owner.answers.size(), 1u);
    EXPECT_EQ(owner.answers[0].code, 500);
    EXPECT_EQ(owner.answers[0].content, "KmbObject process http-request timeout");
    // The job is also cancelled at the processor, under the id it was forwarded with.
    EXPECT_EQ(owner.cancelled, owner.forwarded);
}

TEST_F(TierTest, MoreThan2048ObjectsEndTheJob) {
    Request("1", "GET");
    cKmbJob* job = cKmbJob::GetKmbJobById(owner.forwarded.at(0));
    fwk::s_list_iserialize part;
    for (int i = 0; i < 1024; ++i) {
        part.push_back(new Item("x"));
    }
    // The same list can be passed twice because the job counts objects per call: 1024 + 1024 =
    // 2048 is still allowed, and one more makes 2049. The job then ends although this part
    // announced more to follow.
    job->OnCoreResponse(true, true, "", &part);
    job->OnCoreResponse(true, true, "", &part); // 2048 still pass
    EXPECT_TRUE(owner.answers.empty());
    fwk::s_list_iserialize one;
    one.push_back(new Item("x"));
    job->OnCoreResponse(true, true, "", &one);
    ASSERT_EQ(owner.answers.size(), 1u);
    EXPECT_EQ(owner.answers[0].content, "To many (2049) response objects for request '/pux/kmb/cls'");
    EXPECT_EQ(owner.cancelled.size(), 1u);
}

TEST_F(TierTest, AForwardThatCannotGoIsAnswered500) {
    // The owner still records the job and releases its objects; only the return value tells the
    // tier that the forward failed.
    owner.forwardOk = false;
    Request("1", "GET");
    ASSERT_EQ(owner.answers.size(), 1u);
    EXPECT_EQ(owner.answers[0].content, "KmbObject request core error");
}

TEST_F(TierTest, StopAbandonsRunningJobsSoNoneOutlivesItsOwner) {
    Request("1", "GET");
    Request("2", "POST", "begin");
    tier.Stop();
    // The queued "begin" was never forwarded, so the running GET is the only one to cancel.
    EXPECT_EQ(owner.cancelled, owner.forwarded) << "the running one is cancelled at the processor";
    EXPECT_EQ(cKmbJob::GetKmbJobById(owner.forwarded.at(0)), nullptr);
    // Past the 90 s limit, which shows that no timer of the abandoned job is left to produce an
    // answer.
    Advance(100);
    EXPECT_EQ(owner.answers.size(), 1u) << "only the 202 of the queued job";
}

TEST_F(TierTest, AnOutgoingRequestReportsThePeersAnswerOrItsTimeout) {
    // The caller chooses the ids. Each one also identifies the job and has to come back as the
    // request id of the peer's response.
    const fwk::s_uuid first = fwk::s_uuid::Create();
    const fwk::s_uuid second = fwk::s_uuid::Create();
    const fwk::s_uuid third = fwk::s_uuid::Create();
    std::string error;
    fwk::s_list_iserialize objects;
    objects.push_back(new Item("z"));
    ASSERT_TRUE(tier.SendHttpRequest(first, "POST", "/remote", &objects, error));
    ASSERT_TRUE(tier.SendHttpRequest(second, "GET", "/remote", "", "txt", error));
    ASSERT_TRUE(tier.SendHttpRequest(third, "GET", "/remote", "", "txt", error));
    ASSERT_EQ(owner.sent.size(), 3u);
    EXPECT_NE(owner.sent[0].find("<item><v>z</v></item>"), std::string::npos);
    auto* ok = new cHttpResponse("201", "Created");
    ok->SetRequestId(first.ToString(""));
    tier.OnHttpResponse(ok);
    ok->Release();
    auto* refused = new cHttpResponse("404", "Not Found");
    refused->SetRequestId(second.ToString(""));
    tier.OnHttpResponse(refused);
    refused->Release();
    // Only the third request is still open at 90 s. Exactly three results show that the two
    // answered ones do not time out as well.
    Advance(90);
    ASSERT_EQ(owner.results.size(), 3u);
    EXPECT_EQ(owner.results[0], first.ToString("") + " ok");
    EXPECT_EQ(owner.results[1], second.ToString("") + " failed: HTTP response error: Not Found");
    EXPECT_EQ(owner.results[2], third.ToString("") + " failed: Request timeout");

    // Capturing starts only here, so traces of the three requests above cannot satisfy the check.
    // A response that matches no job leaves a trace and no result.
    fwktest::TraceCapture traces;
    auto* stray = new cHttpResponse("200", "OK");
    stray->SetRequestId("nobody");
    tier.OnHttpResponse(stray);
    stray->Release();
    bool traced = false;
    for (const auto& entry : traces.Entries()) {
        traced |= entry.id == "007" && entry.text == "OnHttpResponse kmb object (id=nobody) not exists";
    }
    EXPECT_TRUE(traced);
}

TEST_F(TierTest, AnOutgoingRequestThatCannotGoEndsItsJobAndTimesNothingOut) {
    owner.refuseSend = true;
    const fwk::s_uuid id = fwk::s_uuid::Create();
    std::string error;
    // The failure is reported through the return value and `error`, so reporting it through
    // OnKmbHttpRequestResult too would make it arrive twice.
    EXPECT_FALSE(tier.SendHttpRequest(id, "GET", "/remote", "", "txt", error));
    EXPECT_EQ(error, "HTTP request cannot be sent");
    EXPECT_EQ(cKmbJob::GetKmbJobById(id.ToString("")), nullptr);
    Advance(90);
    EXPECT_TRUE(owner.results.empty()) << "the caller answers the failure, once";
}

struct BodyCase {
    const char* name;
    // A std::string because two cases build their body at run time, while the others are plain
    // literals.
    std::string body;
    const char* validator;
    const char* text;
};

class BodyRefusal : public TierTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(BodyRefusal, IsAnswered500WithItsReason) {
    // Has to be set first, since the body is checked inside Request. An empty value accepts the
    // document.
    owner.validatorRefusal = GetParam().validator;
    Request("1", "POST", "", GetParam().body);
    ASSERT_EQ(owner.answers.size(), 1u);
    EXPECT_EQ(owner.answers[0].code, 500);
    EXPECT_EQ(owner.answers[0].content, GetParam().text);
    EXPECT_TRUE(owner.forwarded.empty());
}

// The texts tell the stages apart: a body that does not parse, a refusal by the owner's validator,
// a root that is not the incoming envelope, then a missing, unknown or second object. A body with
// an external entity counts as not parsing. "TooLarge" exceeds the limit by the 35 characters of
// its two tags, and its text names the size, not the missing child.
INSTANTIATE_TEST_SUITE_P(
    Cases, BodyRefusal,
    ::testing::Values(
        BodyCase{"NotXml", "<a", "", "error parsing xml content"},
        BodyCase{"Entity",
                 "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><envelope-pux-in>&x;"
                 "</envelope-pux-in>",
                 "", "error parsing xml content"},
        BodyCase{"Invalid", "<envelope-pux-in><a/></envelope-pux-in>", "bad",
                 "Error validate KMB xml document: bad"},
        BodyCase{"WrongRoot", "<other><a/></other>", "", "invalid xml root node 'other'"},
        BodyCase{"NoChild", "<envelope-pux-in/>", "", "error parsing xml"},
        BodyCase{"UnknownObject", "<envelope-pux-in><nothing/></envelope-pux-in>", "",
                 "error parsing xml: unknown KMB object 'nothing'"},
        BodyCase{"TwoObjects", "<envelope-pux-in><time/><time/></envelope-pux-in>", "",
                 "error parsing xml: more than one KMB object in 'envelope-pux-in'"},
        BodyCase{"TooManyAttributes",
                 "<envelope-pux-in><time" + [] {
                     std::string attributes;
                     // The names a0 to a23999 are all different, so no duplicate is to blame. The
                     // body is about 229,000 bytes, and the expected text shows that the parser
                     // refuses it, not the size check.
                     for (int i = 0; i < 24000; ++i) {
                         attributes += " a" + std::to_string(i) + "=\"\"";
                     }
                     return attributes;
                 }() + "/></envelope-pux-in>",
                 "", "error parsing xml content"},
        BodyCase{"TooLarge",
                 "<envelope-pux-in>" + std::string(cKmbJob::kMaxBodyBytes, ' ') + "</envelope-pux-in>",
                 "", "request body too large"}),
    [](const auto& info) { return std::string(info.param.name); });

// RequestText is static, so this test does without the fixture.
TEST(KmbJobText, QueryValuesOfAnyNameNeverReachTheTraceText) {
    auto* request = new cHttpRequest("GET", "/pux/kmb/sm", "HTTP/1.1");
    (*request->GetQueryParams())["method"] = "x";
    // The name "k" gives no hint of a secret and its value must still be masked, so masking cannot
    // depend on a list of suspicious names. Of the five parameters here, "method" is the one shown
    // in clear.
    for (const char* key : {"PacePin", "token", "sessionid", "k"}) {
        (*request->GetQueryParams())[key] = std::string("secret-of-") + key;
    }
    const std::string text = cKmbJob::RequestText(request);
    request->Release();
    EXPECT_EQ(text.find("secret-of-"), std::string::npos) << text;
    EXPECT_NE(text.find("token=*****"), std::string::npos) << text;
    EXPECT_NE(text.find("method=x"), std::string::npos) << text;
}

} // namespace
