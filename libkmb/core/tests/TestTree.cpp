/*
 * Gives the processor's tests a real processor with a small resource tree and a way to put
 * requests through it. The fixture starts the processor, creates the profile table and hangs a
 * TestFolder under the root; the folder then supplies TestProfile children, either the posted
 * object itself or ones read back from SQLite. The nodes reply through Answer, and the fixture
 * fetches that reply by transaction id, so Send registers the id before the request goes in and
 * Collect removes it at the end. Objects are reference counted by hand, which makes the order of
 * AddRef and Release part of the logic.
 */
#include "TestTree.h"

#include "secureio/ccSecurityContext.h"

#include "fwk/RegisterObject.h"
#include "fwk/cClock.h"
#include "fwk/cPropertyList.h"
#include "fwk/s_map_string_string.h"
#include "kmb/ccKmbNode.h"
#include "kmb/ccKmbReflectionEntry.h"

#include <sqlite3.h>

namespace kmbtest {

namespace {
// Registers TestProfile during static initialization, not in the fixture. TestFolder needs no
// entry, as its Serialize and Deserialize just return false.
fwk::RegisterObject<TestProfile> r_TestProfile;
} // namespace

kmb::ResourceProcessed TestProfile::ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                                    secureIO::ccSecurityContext*, unsigned int,
                                                    const std::string& verb,
                                                    fwk::s_map_string_string*,
                                                    fwk::s_list_iserialize*) {
    std::string error;
    if (verb == "GET") {
        auto* copy = new TestProfile(GetObjectId());
        copy->value = value;
        auto* list = new fwk::s_list_iserialize;
        list->push_back(copy);
        Answer(tid, channel, true, "", list);
    } else if (verb == "POST") {
        // On a POST, `this` is the object from the request body, which
        // TestFolder::GetDynamicChilds put into the tree, so the node stores itself.
        const bool stored = SqlStoreObject(kTable, this, 1, nullptr, error);
        Answer(tid, channel, stored, error, nullptr);
    } else if (verb == "DELETE") {
        const bool removed = SqlRemoveObject(kTable, error);
        Answer(tid, channel, removed, error, nullptr);
    } else {
        Answer(tid, channel, false, "verb " + verb + " not supported", nullptr);
    }
    // Refused verbs and failed SQL calls return Processed too: the failure travels in the answer,
    // not in the return value.
    return kmb::Processed;
}

bool TestProfile::Serialize(fwk::cSerializeBuffer& buffer) const {
    // Version, id, value: Deserialize reads in this same order, so a change here needs the same
    // change there.
    SerializeVersion(buffer);
    return fwk::s_string(GetObjectId()).Serialize(buffer) && value.Serialize(buffer);
}

bool TestProfile::Deserialize(fwk::cSerializeBuffer& buffer) {
    fwk::s_string id;
    if (!IsVersion(DeserializeVersion(buffer), 1) || !id.Deserialize(buffer) ||
        !value.Deserialize(buffer)) {
        return false;
    }
    // Reached only after version, id and value have all been read, so a failed read leaves the
    // object id as it was.
    SetObjectId(id);
    return true;
}

bool TestFolder::InitWithKmbProcessor(kmb::cKmbProcessor* processor) {
    if (!cKmbObject::InitWithKmbProcessor(processor)) {
        return false;
    }
    AddMethod("status", "Test Status", kmb::KmbHandler(&TestFolder::Status), nullptr, nullptr);
    AddMethod("wait", "Test Wait", kmb::KmbHandler(&TestFolder::Wait), nullptr, nullptr);
    AddMethod("busy", "Test Busy", kmb::KmbHandler(&TestFolder::Busy), nullptr, nullptr);
    return true;
}

kmb::ResourceProcessed TestFolder::ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                                   secureIO::ccSecurityContext*, unsigned int,
                                                   const std::string& verb,
                                                   fwk::s_map_string_string*,
                                                   fwk::s_list_iserialize*) {
    Answer(tid, channel, false, "verb " + verb + " not supported", nullptr);
    return kmb::Processed;
}

bool TestFolder::GetDynamicChilds(const std::string& verb, std::vector<std::string>& segments,
                                  int index, fwk::s_map_string_string*, const std::string& method,
                                  fwk::s_list_iserialize* objects,
                                  fwk::cMap<std::string, kmb::cKmbObject*>& children,
                                  std::string& error) {
    // A path that ends at the folder has no segment at `index`; the empty string then stands in
    // for it.
    const std::string segment = index < static_cast<int>(segments.size()) ? segments[index] : "";
    if (verb == "POST" && method.empty()) {
        auto* posted = objects != nullptr ? dynamic_cast<TestProfile*>(objects->front()) : nullptr;
        if (posted == nullptr) {
            error = "no request object found";
            return false;
        }
        // The path and the body must name the same profile: posting an object with id "b" to
        // /test/a is refused before anything is stored.
        if (posted->GetObjectId() != segment) {
            error = "objectid mismatch with content";
            return false;
        }
        // The children map gets a reference of its own, since the posted object also belongs to
        // the request's list.
        posted->AddRef();
        posted->InitWithKmbProcessor(GetKmbProcessor());
        children.SetAt(segment, posted);
        return true;
    }
    fwk::s_list_iserialize stored;
    if (!SqlQueryObjects(TestProfile::kTable, segment, &stored, error)) {
        return false;
    }
    // Rows that load as some other type are skipped without an error, and no match at all still
    // returns true with no children.
    for (fwk::ISerialize* object : stored) {
        if (auto* profile = dynamic_cast<TestProfile*>(object)) {
            // `stored` is local, so a profile needs this extra reference to outlive the function
            // in `children`.
            profile->AddRef();
            profile->InitWithKmbProcessor(GetKmbProcessor());
            children.SetAt(profile->GetObjectId(), profile);
        }
    }
    return true;
}

kmb::ResourceProcessed TestFolder::Status(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                          secureIO::ccSecurityContext*, unsigned int,
                                          fwk::s_map_string_string*, fwk::s_list_iserialize*) {
    statusAs = fwk::cTraceSubject::Current();
    Answer(tid, channel, true, "status ok", nullptr);
    return kmb::Processed;
}

kmb::ResourceProcessed TestFolder::Wait(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                        secureIO::ccSecurityContext*, unsigned int,
                                        fwk::s_map_string_string*, fwk::s_list_iserialize*) {
    kmb::cKmbProcessor* processor = GetKmbProcessor();
    // The timeout comes from the host, so a test sets it through TestHost::timeoutMs. If the
    // transaction cannot start, no reference is taken and no answer is sent.
    if (!StartTransaction(processor, "wait", tid,
                          processor->GetProtocol()->GetTransactionTimeout("test-wait"), channel)) {
        return kmb::NotProcessed;
    }
    // Keeps the folder alive while the transaction is open. TransactionTimeout or
    // TransactionCanceled gives the reference back; TransactionContinue does not.
    AddRef();
    return kmb::Processed;
}

void TestFolder::TransactionTimeout(const fwk::s_uuid& tid) {
    StopTransaction();
    Answer(tid, GetTransactionChannel(), false, "wait timeout", nullptr);
    // Comes last: if this was the final reference, the folder is gone and no member may be touched
    // afterwards.
    Release();
}

// Sends no answer, unlike the timeout; a test sees the cancellation through the recorded id.
void TestFolder::TransactionCanceled(const fwk::s_uuid& tid) {
    cancelled.push_back(tid);
    StopTransaction();
    Release();
}

bool CreateProfileTable(kmb::cKmbProcessor& processor, const std::string& table) {
    // The table name becomes part of the SQL text because SQLite cannot bind identifiers, so it
    // must be a plain name. A second call succeeds and leaves an existing table unchanged.
    const std::string sql = "CREATE TABLE IF NOT EXISTS " + table +
                            " (id INTEGER PRIMARY KEY AUTOINCREMENT, objectid TEXT DEFAULT NULL, "
                            "content BLOB DEFAULT NULL, contentsignature BLOB DEFAULT NULL, "
                            "version INTEGER DEFAULT 1)";
    return sqlite3_exec(processor.GetSqlDbh(), sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// `host` binds to *m_ownHost when no host is passed, which works because m_ownHost is declared,
// and so initialized, before it.
ProcessorFixture::ProcessorFixture(TestHost* testHost)
    : m_ownHost(testHost == nullptr ? new TestHost : nullptr),
      host(testHost == nullptr ? *m_ownHost : *testHost) {
    fwk::fwkProperties().SetStringForKey("sysk.root", m_dir.Path());
    fwk::cClock::Set(1'000'000);
    processor = new kmb::cKmbProcessor(&host);
    std::string error;
    // The table needs the database handle of a started processor, hence the short circuit. A
    // failure only shows in `started`, which tests have to check themselves.
    started = processor->Start("", error) && CreateProfileTable(*processor, TestProfile::kTable);
    folder = new TestFolder;
    folder->InitWithKmbProcessor(processor);
    processor->GetRoot()->AddChild(folder);
}

ProcessorFixture::~ProcessorFixture() {
    // Runs before the members are destroyed, so the processor stops while its own host and the
    // temporary directory still exist.
    processor->Stop(false);
    processor->Release();
    fwk::cClock::Release();
}

ProcessorFixture::Answer ProcessorFixture::Ask(const std::string& verb, const std::string& resource,
                                               const std::map<std::string, std::string>& query,
                                               fwk::s_list_iserialize* objects) {
    return Collect(Send(verb, resource, query, objects));
}

ProcessorFixture::Pending ProcessorFixture::Send(const std::string& verb,
                                                 const std::string& resource,
                                                 const std::map<std::string, std::string>& query,
                                                 fwk::s_list_iserialize* objects,
                                                 const std::string& user) {
    fwk::s_map_string_string* params = nullptr;
    if (!query.empty()) {
        params = new fwk::s_map_string_string;
        *params = query;
    }
    auto* request = new kmb::ccProcessRequest(verb, resource, params, objects, 0);
    Pending pending;
    pending.tid = fwk::s_uuid::Create();
    // Must precede ProcessResource, because a node such as "status" answers while that call is
    // still running.
    processor->AddInternalProcess(pending.tid);
    secureIO::ccSecurityContext* context = nullptr;
    if (!user.empty()) {
        context = new secureIO::ccSecurityContext;
        context->Init(user, "", "CLS");
    }
    pending.taken =
        processor->ProcessResource(pending.tid, nullptr, context, request) == kmb::Processed;
    // Drops only the creator's reference; whatever still needs the request or the context after
    // ProcessResource must hold its own.
    request->Release();
    if (context != nullptr) {
        context->Release();
    }
    return pending;
}

ProcessorFixture::Answer ProcessorFixture::Collect(const Pending& pending) {
    Answer answer;
    answer.taken = pending.taken;
    if (kmb::ccProcessResponse* response = processor->GetInternalResponse(pending.tid)) {
        answer.answered = true;
        answer.success = response->HasSuccess();
        answer.reason = response->GetReason();
        if (fwk::s_list_iserialize* list = response->GetResponseObjects()) {
            for (fwk::ISerialize* object : *list) {
                // Listing entries are tried first; an object that is neither an entry nor a node
                // adds no id but stays in `objects`.
                if (auto* entry = dynamic_cast<kmb::ccKmbReflectionEntry*>(object)) {
                    answer.ids.push_back(entry->GetObjectId());
                } else if (auto* node = dynamic_cast<kmb::cKmbObject*>(object)) {
                    answer.ids.push_back(node->GetObjectType() + ":" + node->GetObjectId());
                }
            }
            // The list belongs to the response, so it is referenced before the process entry is
            // removed below. The shared pointer's deleter releases it instead of deleting it.
            list->AddRef();
            answer.objects.reset(list, [](fwk::s_list_iserialize* held) { held->Release(); });
        }
    }
    // Also done when no response has come yet, so collect a waiting request only after its timeout
    // or cancellation.
    processor->RemoveInternalProcess(pending.tid);
    return answer;
}

bool ProcessorFixture::Store(const std::string& id, const std::string& value) {
    // The same id goes into the object and the path, as the folder refuses a mismatch.
    auto* profile = new TestProfile(id);
    profile->value = value;
    auto* objects = new fwk::s_list_iserialize;
    objects->push_back(profile);
    return Ask("POST", "/test/" + id, {}, objects).success;
}

} // namespace kmbtest
