/*
 * Sends requests into a small tree of test nodes and checks the answers, the stored rows and the
 * transactions left open. Each test builds its own ProcessorFixture, so no rows or transactions
 * carry over from one to the next. Requests go in through Ask or, for internal callers, through
 * the processor's own get, list and clean-up calls, while the storage test queries the folder and
 * edits the table with raw SQL. Time moves only when a test advances the clock, and a turn of the
 * host then lets an expired transaction end.
 */
#include "TestTree.h"

#include "fwk/GC.h"
#include "fwk/cChannel.h"
#include "fwk/cClock.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSHA_256.h"
#include "fwk/s_map_string_string.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "fwktest/TraceCapture.h"
#include "kmb/ccKmbNode.h"
#include "kmb/ccKmbReflectionEntry.h"

#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>

namespace {

using kmbtest::TestFolder;
using kmbtest::TestProfile;

using kmbtest::ProcessorFixture;

// One request with the whole answer expected for it. The name becomes part of the test name, so it
// must be unique in the table and hold only letters, digits or underscores.
struct DispatchCase {
    const char* name;
    const char* verb;
    const char* resource;
    const char* method;
    // False means nobody took the request, so success is false and the reason empty, as in
    // NoLeadingSlash. An error answer has this true and success false.
    bool answered;
    bool success;
    const char* reason;
    // Compared in order. A listing gives bare ids such as "a", while a single object comes back
    // with its class in front, as in "TestProfile:a".
    std::vector<std::string> ids;
};

class DispatchTest : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(DispatchTest, AnswersAsTheTreeSays) {
    ProcessorFixture fixture;
    ASSERT_TRUE(fixture.started);
    // b is stored before a, so a listing in plain insertion order would give b, a and fail the
    // Listing case.
    ASSERT_TRUE(fixture.Store("b", "2"));
    ASSERT_TRUE(fixture.Store("a", "1"));
    const DispatchCase& c = GetParam();
    std::map<std::string, std::string> query;
    // An empty method leaves the key out of the query altogether, so these cases test a request
    // without a method and not one with an empty name.
    if (*c.method != '\0') {
        query["method"] = c.method;
    }
    const auto answer = fixture.Ask(c.verb, c.resource, query);
    EXPECT_EQ(c.answered, answer.answered);
    // In these cases a request that is taken is also answered at once. The wait method, which
    // stays open, is tested with the transactions below.
    EXPECT_EQ(c.answered, answer.taken);
    EXPECT_EQ(c.success, answer.success);
    EXPECT_EQ(c.reason, answer.reason);
    EXPECT_EQ(c.ids, answer.ids);
}

// A trailing slash asks for what is below a node and no slash asks for the node itself: "/" lists
// pux and test, while "" gives the root node. A handler that declines, as busy does, ends in the
// same "object not found" as an unknown method, whereas a known method called with the wrong verb
// names the verb in its reason.
INSTANTIATE_TEST_SUITE_P(
    Paths, DispatchTest,
    ::testing::Values(
        // Methods by name, then fixed children, then stored profiles by id.
        DispatchCase{
            "Listing", "GET", "/test/", "", true, true, "", {"busy", "status", "wait", "a", "b"}},
        DispatchCase{"Profile", "GET", "/test/a", "", true, true, "", {"TestProfile:a"}},
        DispatchCase{"Method", "GET", "/test", "status", true, true, "status ok", {}},
        DispatchCase{"WrongVerb",
                     "POST",
                     "/test",
                     "status",
                     true,
                     false,
                     "verb POST not supported in method status",
                     {}},
        DispatchCase{"UnknownMethod", "GET", "/test", "nope", true, false, "object not found", {}},
        DispatchCase{
            "HandlerDeclines", "GET", "/test", "busy", true, false, "object not found", {}},
        DispatchCase{"UnknownChild", "GET", "/nothing", "", true, false, "object not found", {}},
        DispatchCase{"UnknownProfile", "GET", "/test/zz", "", true, false, "object not found", {}},
        DispatchCase{"NoLeadingSlash", "GET", "test", "", false, false, "", {}},
        DispatchCase{"RootListing", "GET", "/", "", true, true, "", {"pux", "test"}},
        DispatchCase{"RootItself", "GET", "", "", true, true, "", {"ccKmbNode:"}},
        DispatchCase{"RootOtherVerb", "POST", "", "", true, false, "verb POST not supported", {}},
        DispatchCase{
            "DeleteOfListing", "DELETE", "/test/", "", true, false, "object not found", {}},
        DispatchCase{"PostWithoutObject",
                     "POST",
                     "/test/c",
                     "",
                     true,
                     false,
                     "no request object found",
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessorInternal, GetAndListThroughTheTree) {
    ProcessorFixture fixture;
    std::string listed;
    // A listing of methods only is an empty list, not a failure.
    fwk::s_list_iserialize* none = fixture.processor->GetKmbObjects("/test/", nullptr, listed);
    // Null is kept for failure, so callers must test the pointer and not the size. The text in
    // listed stays empty on success.
    ASSERT_NE(nullptr, none) << listed;
    EXPECT_TRUE(none->empty());
    EXPECT_EQ("", listed);
    // The caller owns a reference to what these calls return and has to release it, for lists and
    // single objects alike.
    none->Release();
    ASSERT_TRUE(fixture.Store("a", "1"));
    // Storing an id again replaces the earlier object, which is why the value below is "changed"
    // and the later list holds one entry.
    ASSERT_TRUE(fixture.Store("a", "changed"));
    std::string error;
    TestProfile* profile = fixture.processor->GetKmbObject<TestProfile>("/test/a", error);
    ASSERT_NE(nullptr, profile) << error;
    EXPECT_EQ("changed", profile->value.str());
    profile->Release();
    // The path does lead to an object, but of another class than the one asked for. The caller
    // gets null with "type error", which keeps this apart from a missing object.
    EXPECT_EQ(nullptr, fixture.processor->GetKmbObject<kmb::ccKmbNode>("/test/a", error));
    EXPECT_EQ("type error", error);
    EXPECT_EQ(nullptr, fixture.processor->GetKmbObject<TestProfile>("/test/zz", error));
    EXPECT_EQ("object not found", error);
    // Without the leading slash no node takes the request, as in the NoLeadingSlash case. An
    // internal caller sees that as "no response".
    EXPECT_EQ(nullptr, fixture.processor->GetKmbObject<TestProfile>("test/a", error));
    EXPECT_EQ("no response", error);

    fwk::s_list_iserialize* all = fixture.processor->GetKmbObjects("/test/", nullptr, error);
    ASSERT_NE(nullptr, all) << error;
    EXPECT_EQ(1u, all->size());
    all->Release();

    // The clean-up path: an internal DELETE.
    ASSERT_TRUE(kmbtest::CreateProfileTable(*fixture.processor, "swtprofiles"));
    // The table is created first, so the call fails on the missing profile x and not on a missing
    // table.
    EXPECT_FALSE(fixture.processor->CleanupSwtProfile("x", error));
    EXPECT_EQ("object not found", error);
}

// The first answer for a registered id is kept and a later one is refused. The object count shows
// that the refused answer leaves nothing behind.
TEST(ProcessorInternal, SecondAnswerForOneIdIsDropped) {
    ProcessorFixture fixture;
    fwk::s_uuid tid = fwk::s_uuid::Create();
    fixture.processor->AddInternalProcess(tid);
    // Counted after the id is registered and before any answer, so the comparison at the end
    // covers the objects of both answers.
    const std::size_t before = fwk::GC::Count();
    EXPECT_TRUE(
        fixture.processor->SendProcessResponse(tid, nullptr, true, "first", nullptr, false));
    auto* late = new fwk::s_list_iserialize;
    // The list gets an element so that the count would also show a leak of what is inside it.
    late->push_back(new TestProfile("x"));
    // The list is handed over even when the call returns false. The test must not release it
    // afterwards.
    EXPECT_FALSE(
        fixture.processor->SendProcessResponse(tid, nullptr, false, "second", late, false));
    EXPECT_EQ("first", fixture.processor->GetInternalResponse(tid)->GetReason());
    // Has to come before the last count, since the first answer is held under this id until it is
    // removed.
    fixture.processor->RemoveInternalProcess(tid);
    EXPECT_EQ(before, fwk::GC::Count());
}

TEST(ObjectStore, TamperedDigestIsNeverHandedOut) {
    ProcessorFixture fixture;
    ASSERT_TRUE(fixture.Store("a", "1"));
    ASSERT_TRUE(fixture.Store("b", "2"));
    std::string error;
    fwk::s_list_iserialize all;
    ASSERT_TRUE(fixture.folder->SqlQueryObjects(TestProfile::kTable, "", &all, error));
    ASSERT_EQ(2u, all.size());
    // The row inserted last comes first.
    EXPECT_EQ("b", dynamic_cast<TestProfile*>(all.front())->GetObjectId());

    // Rows are damaged by raw SQL on the processor's own connection, because a normal store would
    // write a digest that fits the content.
    sqlite3* dbh = fixture.processor->GetSqlDbh();
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(dbh, "UPDATE testprofiles SET version = 2 WHERE objectid = 'b'", nullptr,
                           nullptr, nullptr));
    fwk::s_list_iserialize skipped;
    EXPECT_TRUE(fixture.folder->SqlQueryObjects(TestProfile::kTable, "", &skipped, error));
    // Only a is left. A row with an unknown version is passed over and the query as a whole still
    // succeeds.
    EXPECT_EQ(1u, skipped.size());

    // One byte can never equal a SHA-256 digest, which has 32, so row a must fail the digest
    // check.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(dbh,
                                      "UPDATE testprofiles SET contentsignature = x'00' "
                                      "WHERE objectid = 'a'",
                                      nullptr, nullptr, nullptr));
    // A damaged row is skipped and reported with its table and id; the rest of the
    // table is still handed over.
    ASSERT_TRUE(fixture.Store("c", "3"));
    // Row c gets content that is no object but a digest that matches it. It passes the digest
    // check and fails only when the object is created, which is the third kind of damage.
    const std::string bytes = "not an object";
    fwk::cData content(bytes.data(), bytes.size());
    fwk::cData digest;
    ASSERT_TRUE(fwk::cSHA_256().GetHash(content, digest));
    sqlite3_stmt* undecodable = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(dbh,
                                            "UPDATE testprofiles SET content = ?1, "
                                            "contentsignature = ?2 WHERE objectid = 'c'",
                                            -1, &undecodable, nullptr));
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes during the bind.
    sqlite3_bind_blob(undecodable, 1, content.Data(), static_cast<int>(content.Size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(undecodable, 2, digest.Data(), static_cast<int>(digest.Size()), SQLITE_TRANSIENT);
    EXPECT_EQ(SQLITE_DONE, sqlite3_step(undecodable));
    sqlite3_finalize(undecodable);
    ASSERT_TRUE(fixture.Store("d", "4"));
    // Set up right before the query under test, after the rows have been prepared.
    fwktest::TraceCapture traces;
    fwk::s_list_iserialize rest;
    EXPECT_TRUE(fixture.folder->SqlQueryObjects(TestProfile::kTable, "", &rest, error)) << error;
    ASSERT_EQ(1u, rest.size());
    EXPECT_EQ("d", dynamic_cast<TestProfile*>(rest.front())->GetObjectId());
    std::vector<std::string> reported;
    for (const fwk::cTraceEntry& entry : traces.Entries()) {
        if (entry.module == "KMBOBJECT" && entry.level == 1) {
            reported.push_back(entry.id + " " + entry.text);
        }
    }
    // Each kind of damage has its own number: 502 for the digest, 501 for the version, 503 for
    // content that gives no object. The order a, b, c is that of both insertion and id.
    EXPECT_EQ((std::vector<std::string>{
                  "502 query[testprofiles] digest mismatch, row skipped, objectId=a",
                  "501 query[testprofiles] bad version=2, objectId=b",
                  "503 query[testprofiles] create object failed, row skipped, objectId=c"}),
              reported);
    // With an id as third argument only that row is asked for; the empty string above asked for
    // all. The damaged row gives success with an empty list, just like an id that is not there.
    fwk::s_list_iserialize tampered;
    EXPECT_TRUE(fixture.folder->SqlQueryObjects(TestProfile::kTable, "a", &tampered, error));
    EXPECT_TRUE(tampered.empty());
    EXPECT_FALSE(fixture.Ask("GET", "/test/a").success);
    // A damaged profile can be stored over.
    ASSERT_TRUE(fixture.Store("a", "5"));
    EXPECT_TRUE(fixture.Ask("GET", "/test/a").success);

    // An id is bound, never part of the statement.
    EXPECT_TRUE(
        fixture.folder->SqlQueryObjects(TestProfile::kTable, "x' OR '1'='1", &tampered, error));
    // By now a and d are both readable, so a condition pasted into the statement would have
    // returned rows here.
    EXPECT_TRUE(tampered.empty());

    // An object without an id can be neither stored nor removed, and both calls say so in the same
    // words.
    TestProfile nameless;
    nameless.InitWithKmbProcessor(fixture.processor);
    EXPECT_FALSE(nameless.SqlStoreObject(TestProfile::kTable, &nameless, 1, nullptr, error));
    EXPECT_EQ("empty objectId", error);
    EXPECT_FALSE(nameless.SqlRemoveObject(TestProfile::kTable, error));
    EXPECT_EQ("empty objectId", error);

    TestProfile gone("a");
    gone.InitWithKmbProcessor(fixture.processor);
    EXPECT_TRUE(gone.SqlRemoveObject(TestProfile::kTable, error));
    // Removing a row that is already gone also counts as success, so a removal can be repeated.
    EXPECT_TRUE(gone.SqlRemoveObject(TestProfile::kTable, error));
}

// The asked timeout and the time the transaction really runs, both in milliseconds: the larger of
// asked and 2000.
struct PeriodCase {
    unsigned asked;
    // Wide enough for the largest unsigned value, which would not fit a signed 32-bit number.
    std::int64_t runs;
};

class TransactionPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(TransactionPeriodTest, RunsForAtLeastTwoSeconds) {
    ProcessorFixture fixture;
    fixture.host.timeoutMs = GetParam().asked;
    EXPECT_TRUE(fixture.Ask("GET", "/test", {{"method", "wait"}}).taken);
    ASSERT_TRUE(fixture.folder->TransactionIsActive());
    // Stops one millisecond short of the end. For an asked 1999 the clock stands at 1999 and the
    // transaction must still be open; the next millisecond closes it.
    fwk::cClock::Advance(GetParam().runs - 1);
    fixture.host.RunOnce(0);
    EXPECT_TRUE(fixture.folder->TransactionIsActive());
    fwk::cClock::Advance(1);
    fixture.host.RunOnce(0);
    EXPECT_FALSE(fixture.folder->TransactionIsActive());
    // The folder still knows its last transaction id, but the processor no longer finds anything
    // under it.
    EXPECT_EQ(nullptr,
              fixture.processor->GetTransaction<TestFolder>(fixture.folder->GetTransactionId()));
}

// 1999 and 2000 sit on either side of the minimum, and 600000 shows that a long timeout is not cut
// short. The largest unsigned value would end far too early if the end time were worked out in 32
// bits.
INSTANTIATE_TEST_SUITE_P(Periods, TransactionPeriodTest,
                         ::testing::Values(PeriodCase{0, 2000}, PeriodCase{1, 2000},
                                           PeriodCase{1999, 2000}, PeriodCase{2000, 2000},
                                           PeriodCase{600000, 600000},
                                           PeriodCase{std::numeric_limits<unsigned>::max(),
                                                      std::numeric_limits<unsigned>::max()}));

TEST(Transactions, OneRequestAtATimeAndRestartForgetsTheEarlierId) {
    ProcessorFixture fixture;
    EXPECT_TRUE(fixture.Ask("GET", "/test", {{"method", "wait"}}).taken);
    const fwk::s_uuid first = fixture.folder->GetTransactionId();
    // The node is busy: the second request is declined and answered by the lookup.
    EXPECT_EQ("object not found", fixture.Ask("GET", "/test", {{"method", "wait"}}).reason);
    // A declined request must leave the running transaction and its id untouched.
    EXPECT_EQ(first, fixture.folder->GetTransactionId());

    fixture.folder->StopTransaction();
    EXPECT_TRUE(fixture.Ask("GET", "/test", {{"method", "wait"}}).taken);
    const fwk::s_uuid second = fixture.folder->GetTransactionId();
    // Starting again gives the node a new id, and the old one must not lead to the new
    // transaction.
    EXPECT_EQ(nullptr, fixture.processor->GetTransaction<TestFolder>(first));
    EXPECT_EQ(fixture.folder, fixture.processor->GetTransaction<TestFolder>(second));
    // A registered transaction of another class is not found as this one.
    EXPECT_EQ(nullptr, fixture.processor->GetTransaction<kmb::ccKmbNode>(second));
    // This test sets no timeout of its own, so the transaction is due after the minimum of 2000
    // milliseconds.
    fwk::cClock::Advance(2000);
    fixture.host.RunOnce(0);
    EXPECT_EQ(nullptr, fixture.processor->GetTransaction<TestFolder>(second));

    // Stop cancels what is still open; a cancel releases the node's own reference.
    EXPECT_TRUE(fixture.Ask("GET", "/test", {{"method", "wait"}}).taken);
    fixture.processor->CloseTransaction(nullptr);
    // Only the third wait is recorded as cancelled. The one stopped by hand and the one that ran
    // out are not.
    EXPECT_EQ(1u, fixture.folder->cancelled.size());
    EXPECT_EQ(nullptr, fixture.folder->GetTransactionChannel());
}

} // namespace
