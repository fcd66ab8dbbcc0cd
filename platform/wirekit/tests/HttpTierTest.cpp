// The HTTP tier on its own: a recording owner, bytes in, bytes out, the test clock.
#include "fwk/cMessageSink.h"
#include "fwk/cService.h"
#include "fwktest/HeldClock.h"
#include "wirekit/IHttpTierProtocol.h"
#include "wirekit/cHttpBase.h"
#include "wirekit/cHttpTier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes down each callback so that the tests can compare plain strings, and answers requests by
// itself unless told not to.
class cOwner : public fwk::cMessageSink, public IHttpTierProtocol {
public:
    explicit cOwner(fwk::cService* service) : fwk::cMessageSink(service, "owner"), tier(this) {}

    // The message is taken from the tier inside the callback. Tests look at it later, so a
    // reference is kept in held and given back in the destructor.
    void OnHttpRequest(cHttpTier* t) override {
        auto* request = dynamic_cast<cHttpRequest*>(t->GetCurrentMessage());
        ASSERT_NE(request, nullptr);
        std::string id;
        request->GetRequestId(id);
        ids.push_back(id);
        requests.push_back(request->GetMethod() + " " + request->GetRessource() + " [" + request->GetContent() + "]");
        request->AddRef();
        held.push_back(request);
        // Answers from inside the callback, so the tier must stand being called back while it
        // reports a request.
        if (answerAtOnce) {
            t->SendHttpResponse(id, 200, "re:" + request->GetRessource(), "txt");
        }
    }
    void OnHttpResponse(cHttpTier* t) override {
        auto* response = dynamic_cast<cHttpResponse*>(t->GetCurrentMessage());
        ASSERT_NE(response, nullptr);
        std::string id;
        response->GetRequestId(id);
        // Puts a response down as "id code text [content]", for example "... 201 Created [ok]".
        responses.push_back(id + " " + response->GetCode() + " " + response->GetCodeText() + " [" +
                            response->GetContent() + "]");
    }
    void OnHttpError(cHttpTier* t, const std::string& text) override {
        errors.push_back(text);
        // There may be no request with an id when parsing fails, so the answer to an error goes
        // out with an empty id.
        if (answerErrors) {
            t->SendHttpResponse("", 501, "reason: " + text, "xml");
        }
    }
    // Reports all bytes as written, so these tests never see a connection that takes only part of
    // an answer.
    int OnRawOut(const fwk::cData& bytes) override {
        out += bytes.ToByteString();
        return static_cast<int>(bytes.Size());
    }
    void OnHttpClose(cHttpTier*) override { ++closes; }

    ~cOwner() override {
        for (cHttpRequest* request : held) {
            request->Release();
        }
    }

    void In(const std::string& bytes) { tier.RawIn(fwk::cData(bytes)); }

    cHttpTier tier;
    // Turned off by tests that answer later, out of order or not at all.
    bool answerAtOnce = true;
    bool answerErrors = false;
    std::vector<std::string> ids;
    std::vector<std::string> requests;
    std::vector<std::string> responses;
    std::vector<std::string> errors;
    std::vector<cHttpRequest*> held;
    std::string out;
    int closes = 0;
};

class HttpTier : public testing::Test {
protected:
    // The second argument is the client role; here the tier serves requests.
    void SetUp() override { owner.tier.Start(true, false); }

    // The owner and the clock use the service, so it is declared first and destroyed last. The
    // clock stands still until a test calls Pass, which makes the timeouts exact to the
    // millisecond.
    fwk::cService service;
    cOwner owner{&service};
    fwktest::HeldClock clock{service, 1000000};
};

const std::string kGet = "GET /pux/kmb/han/ HTTP/1.1\r\nHost: box\r\nDevice-ID: X\r\n\r\n";
// The query holds a space written both ways, as %20 and as a plus sign, and the body has exactly
// the 5 bytes announced.
const std::string kPost = "POST /pux/kmb/cls?method=time&user=a%20b+c HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";

// The lengths are those of "re:" and the path: 3 + 13 = 16 for the first answer and 3 + 12 = 15
// for the second. The query is not part of the path that comes back.
TEST_F(HttpTier, KeepAliveAnswersEveryRequestOnOneConnection) {
    owner.In(kGet);
    owner.In(kPost);
    ASSERT_EQ(owner.requests.size(), 2u);
    EXPECT_EQ(owner.requests[1], "POST /pux/kmb/cls [hello]");
    EXPECT_EQ(owner.out, "HTTP/1.1 200 OK\r\nContent-Length: 16\r\nContent-Type: text/plain\r\n\r\nre:/pux/kmb/han/"
                         "HTTP/1.1 200 OK\r\nContent-Length: 15\r\nContent-Type: text/plain\r\n\r\nre:/pux/kmb/cls");
    EXPECT_EQ(owner.closes, 0);

    std::string header;
    // Header names are found whatever their case: the request wrote Device-ID. A missing header
    // gives false.
    EXPECT_TRUE(owner.held[0]->GetHeader("device-id", header));
    EXPECT_EQ(header, "X");
    EXPECT_FALSE(owner.held[0]->GetHeader("Transaction", header));
    fwk::s_map_string_string* query = owner.held[1]->GetQueryParams();
    ASSERT_EQ(query->size(), 2u);
    EXPECT_EQ(query->at(fwk::s_string("method")).str(), "time");
    EXPECT_EQ(query->at(fwk::s_string("user")).str(), "a b c");
}

// HTTP/1.1 answers carry no id, so the client can only match them by order. Answers given early
// have to wait until those before them are there.
TEST_F(HttpTier, PipelinedRequestsAreAnsweredInArrivalOrder) {
    owner.answerAtOnce = false;
    owner.In(kGet + kPost + kGet);
    ASSERT_EQ(owner.ids.size(), 3u);
    EXPECT_TRUE(owner.tier.SendHttpResponse(owner.ids[2], 204, "", "xml"));
    EXPECT_TRUE(owner.tier.SendHttpResponse(owner.ids[1], 201, "<a/>", "xml"));
    EXPECT_EQ(owner.out, "");
    // The first answer to this id is still held back, yet a second one is already refused, as is
    // an id that was never given out.
    EXPECT_FALSE(owner.tier.SendHttpResponse(owner.ids[1], 201, "again", "xml"));
    EXPECT_FALSE(owner.tier.SendHttpResponse("no such id", 200, "", "xml"));
    // The first request's answer lets all three out at once. The 204 has neither a length nor a
    // type, while an empty 200 still states a length of 0.
    EXPECT_TRUE(owner.tier.SendHttpResponse(owner.ids[0], 200, "", "xml"));
    EXPECT_EQ(owner.out, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"
                         "HTTP/1.1 201 Created\r\nContent-Length: 4\r\nContent-Type: application/xml\r\n\r\n<a/>"
                         "HTTP/1.1 204 No Content\r\n\r\n");
}

// Covers a cut inside a request line, a header, a line end and the body. The two end positions
// pass one empty piece, and the lone line break before the last request must be skipped.
TEST_F(HttpTier, BytesSplitAtEveryPositionGiveTheSameRequests) {
    const std::string stream = kGet + kPost + "\r\n" + kGet;
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        // A new owner for each position, so that nothing left over from one split can help or
        // spoil the next.
        cOwner fresh(&service);
        fresh.tier.Start(true, false);
        fresh.In(stream.substr(0, split));
        fresh.In(stream.substr(split));
        ASSERT_EQ(fresh.requests.size(), 3u) << "split at " << split;
        EXPECT_EQ(fresh.requests[1], "POST /pux/kmb/cls [hello]") << "split at " << split;
        EXPECT_TRUE(fresh.errors.empty()) << "split at " << split;
    }
}

struct Malformed {
    // Becomes part of the test's name, where gtest allows only letters, digits and underscores.
    const char* name;
    std::string bytes;
    std::string status;
};

class HttpTierMalformed : public HttpTier, public testing::WithParamInterface<Malformed> {};

TEST_P(HttpTierMalformed, IsAnsweredWithItsStatusAndTheConnectionCloses) {
    // The good request in front shows that the error answer comes after earlier answers and does
    // not replace them.
    owner.In(kGet + GetParam().bytes);
    ASSERT_EQ(owner.errors.size(), 1u);
    // The search starts at 1 to pass over the first answer's status line at position 0. The 12
    // characters compared below are "HTTP/1.1 " and the three digits.
    const std::size_t second = owner.out.find("HTTP/1.1 ", 1);
    ASSERT_NE(second, std::string::npos) << owner.out;
    EXPECT_EQ(owner.out.substr(second, 12), "HTTP/1.1 " + GetParam().status);
    EXPECT_NE(owner.out.find("Connection: close\r\n", second), std::string::npos);
    EXPECT_EQ(owner.closes, 1);
    // Nothing more is read.
    owner.In(kGet);
    // The one request is the good one from the start; the one sent after the close is not
    // reported.
    EXPECT_EQ(owner.requests.size(), 1u);
}

// Most cases are syntax errors and give 400. The others show the limits: a body length one byte
// over 1 MiB gives 413 before any body arrives, and a 17000-character header value gives 431
// without waiting for its end. A response that no request of ours asked for is an error too.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpTierMalformed,
    testing::Values(
        Malformed{"Garbage", "\x16\x03\x01 hello\r\n\r\n", "400"},
        Malformed{"BareLineFeed", "GET / HTTP/1.1\nHost: a\r\n\r\n", "400"},
        Malformed{"FoldedHeader", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", "400"},
        Malformed{"SpaceInName", "GET / HTTP/1.1\r\nBad Name: b\r\n\r\n", "400"},
        Malformed{"ControlInValue", std::string("GET / HTTP/1.1\r\nA: b\x01\r\n\r\n"), "400"},
        Malformed{"BadVersion", "GET / HTTP/2.0\r\n\r\n", "400"},
        Malformed{"NoSlash", "GET pux HTTP/1.1\r\n\r\n", "400"},
        Malformed{"BadEscape", "GET /?a=%zz HTTP/1.1\r\n\r\n", "400"},
        Malformed{"SignedLength", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "400"},
        Malformed{"TwoLengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", "400"},
        Malformed{"Chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "501"},
        Malformed{"BodyTooLarge", "POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", "413"},
        Malformed{"HeaderTooLarge", "GET / HTTP/1.1\r\nA: " + std::string(17000, 'a'), "431"},
        Malformed{"OtherExpectation", "POST / HTTP/1.1\r\nExpect: magic\r\nContent-Length: 1\r\n\r\n", "417"},
        Malformed{"UnaskedResponse", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "400"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

TEST_F(HttpTier, AnOwnersErrorAnswerReplacesTheTiersOwn) {
    owner.answerErrors = true;
    // What is wrong here is the header line "A", which has no colon; the error text below names
    // the header field, not the unusual method.
    owner.In("BREW /pot HTTP/1.1\r\nA\r\n\r\n");
    EXPECT_EQ(owner.out.substr(0, 29), "HTTP/1.1 501 Not Implemented\r");
    EXPECT_NE(owner.out.find("reason: malformed header field"), std::string::npos);
    EXPECT_EQ(owner.closes, 1);
}

TEST_F(HttpTier, ConnectionCloseEndsAfterItsAnswer) {
    // The second request arrives in the same bytes but must not be served, since the first one
    // asked for the close.
    owner.In("GET /a HTTP/1.1\r\nConnection: close\r\n\r\n" + kGet);
    EXPECT_EQ(owner.requests.size(), 1u);
    EXPECT_NE(owner.out.find("Connection: close"), std::string::npos);
    EXPECT_EQ(owner.closes, 1);
}

TEST_F(HttpTier, ExpectContinueGetsAnInterimAnswerBeforeTheBody) {
    // Only the headers are in, so the request is not reported yet. The interim answer has to go
    // out at once, because the client may hold the body back until it comes.
    owner.In("POST /x HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
    EXPECT_EQ(owner.out, "HTTP/1.1 100 Continue\r\n\r\n");
    owner.In("abc");
    ASSERT_EQ(owner.requests.size(), 1u);
    EXPECT_EQ(owner.requests[0], "POST /x [abc]");
}

TEST_F(HttpTier, ASlowOrTruncatedRequestTimesOut) {
    owner.In("POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
    // One millisecond short of the limit. The time runs from the request's start, so the byte sent
    // below leaves the deadline where it was and one more millisecond is enough.
    clock.Pass(cHttpTier::kRequestTimeoutMs - 1);
    EXPECT_TRUE(owner.errors.empty());
    owner.In("d"); // a trickle does not buy time
    clock.Pass(1);
    ASSERT_EQ(owner.errors.size(), 1u);
    EXPECT_EQ(owner.out.substr(0, 12), "HTTP/1.1 408");
    EXPECT_EQ(owner.closes, 1);
}

TEST_F(HttpTier, AnIdleConnectionIsClosedWithoutAnswer) {
    owner.In(kGet);
    // Idle time counts after the answered request. Unlike a half-sent request, an idle connection
    // gets no 408 and reports no error.
    clock.Pass(cHttpTier::kIdleTimeoutMs - 1);
    EXPECT_EQ(owner.closes, 0);
    clock.Pass(1);
    EXPECT_EQ(owner.closes, 1);
    EXPECT_TRUE(owner.errors.empty());
}

// An owner that never answers does not hold the connection: no time stops while an
// answer is owed, whatever the peer sends meanwhile.
TEST_F(HttpTier, AnAnswerOwedTooLongClosesTheConnection) {
    owner.answerAtOnce = false;
    owner.In(kGet);
    clock.Pass(cHttpTier::kAnswerTimeoutMs / 2);
    owner.In(kGet); // a later request does not move the first one's deadline
    // The two halves less 1 leave the first request one millisecond short of its limit, while the
    // second has used up only half of its own.
    clock.Pass(cHttpTier::kAnswerTimeoutMs / 2 - 1);
    EXPECT_EQ(owner.closes, 0);
    clock.Pass(1);
    EXPECT_EQ(owner.closes, 1);
    EXPECT_EQ(owner.out, "");
}

// Idle: nothing of a request under way, no answer owed, none of our own requests open.
TEST_F(HttpTier, IsIdleOnlyBetweenRequestsAndAnswers) {
    owner.answerAtOnce = false;
    EXPECT_TRUE(owner.tier.IsIdle());
    // Five bytes, "GET /", are enough to count as a request under way.
    owner.In(kGet.substr(0, 5));
    EXPECT_FALSE(owner.tier.IsIdle()) << "a request's first bytes";
    owner.In(kGet.substr(5));
    EXPECT_FALSE(owner.tier.IsIdle()) << "its answer owed";
    ASSERT_TRUE(owner.tier.SendHttpResponse(owner.ids[0], 200, "", "xml"));
    EXPECT_TRUE(owner.tier.IsIdle());
    const fwk::s_uuid id = fwk::s_uuid::Create();
    // A request in the other direction on the same connection keeps it busy until its response has
    // come.
    ASSERT_TRUE(owner.tier.SendHttpRequest(id, "GET", "/remote", "", "xml"));
    EXPECT_FALSE(owner.tier.IsIdle()) << "our own request open";
    owner.In("HTTP/1.1 204 No Content\r\n\r\n");
    EXPECT_TRUE(owner.tier.IsIdle());
    owner.tier.Stop();
    EXPECT_FALSE(owner.tier.IsIdle()) << "not started";
}

// The length is that of the body a GET would have got, 15 for "re:/pux/kmb/cls", but no body
// follows. The second request shows that the next answer starts right after the headers.
TEST_F(HttpTier, AHeadRequestIsAnsweredWithoutBody) {
    owner.In("HEAD /pux/kmb/cls HTTP/1.1\r\n\r\n" + kGet);
    EXPECT_EQ(owner.out, "HTTP/1.1 200 OK\r\nContent-Length: 15\r\nContent-Type: text/plain\r\n\r\n"
                         "HTTP/1.1 200 OK\r\nContent-Length: 16\r\nContent-Type: text/plain\r\n\r\nre:/pux/kmb/han/");
}

TEST_F(HttpTier, TooManyRequestsInFlightAreRefused) {
    owner.answerAtOnce = false;
    std::string many;
    // The <= makes one request more than the limit; that last one becomes the error and is not
    // reported to the owner.
    for (std::size_t i = 0; i <= cHttpTier::kMaxInFlight; ++i) {
        many += kGet;
    }
    owner.In(many);
    EXPECT_EQ(owner.requests.size(), cHttpTier::kMaxInFlight);
    ASSERT_EQ(owner.errors.size(), 1u);
    EXPECT_EQ(owner.errors[0], "too many requests in flight");
}

// The responses on the wire name no request, so the tier gives each one the id of the oldest
// request still open.
TEST_F(HttpTier, OutgoingRequestsGetTheirResponsesByIdInOrder) {
    const fwk::s_uuid first = fwk::s_uuid::Create();
    const fwk::s_uuid second = fwk::s_uuid::Create();
    ASSERT_TRUE(owner.tier.SendHttpRequest(first, "POST", "/remote", "<x/>", "xml"));
    ASSERT_TRUE(owner.tier.SendHttpRequest(second, "GET", "/remote", "", "xml"));
    // A space in the path would break the request line, and a line break in the content type would
    // start a header of its own. Both are refused before any byte is written, as the output below
    // shows.
    EXPECT_FALSE(owner.tier.SendHttpRequest(second, "GET", "/bad path", "", "xml"));
    EXPECT_FALSE(owner.tier.SendHttpRequest(second, "GET", "/x", "", "text/plain\r\nX: y"));
    EXPECT_EQ(owner.out, "POST /remote HTTP/1.1\r\nContent-Length: 4\r\nContent-Type: application/xml\r\n\r\n<x/>"
                         "GET /remote HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    // The 100 is only an interim answer and must not use up the first request's place. The 204
    // follows directly on the 2 body bytes, so the length alone tells where it begins.
    owner.In("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 204 No Content\r\n\r\n");
    ASSERT_EQ(owner.responses.size(), 2u);
    EXPECT_EQ(owner.responses[0], first.ToString("") + " 201 Created [ok]");
    EXPECT_EQ(owner.responses[1], second.ToString("") + " 204 No Content []");
}

} // namespace
