/*
 * Connects the process to its one registered log client, so that callers can write audit records
 * without holding the client themselves. Direct calls pass through to that client and report false
 * while none is registered. Trace entries reach the same client through a hook installed in the
 * trace framework at registration, and are bounded there per cause and peer. The client is
 * borrowed, and its pointer and the pause flag are shared by the whole process.
 */
#include "journalio/AuditApi.h"

#include "AuditRegistration.h"
#include "journalio/AuditVocabulary.h"
#include "journalio/cLogClient.h"

#include "fwk/cData.h"
#include "fwk/cTracepoint.h"

namespace logClient {

namespace {
cLogClient* s_client = nullptr;
bool s_hookPaused = false;
// The cause under which a peer's traces of every call site are bound together.
constexpr char kAnyCallSite[] = "*";

// A level outside 0 to 2 gives an empty word, so a trace of level 3 is recorded without a level.
std::string LevelWord(int level) {
    switch (level) {
    case 0:
        return journalIO::kLevelDebug;
    case 1:
        return journalIO::kLevelError;
    case 2:
        return journalIO::kLevelInfo;
    default:
        return "";
    }
}
} // namespace

// Remembers the earlier state, so that a pause ending inside another leaves the hook paused until
// the outer one ends.
cTraceHookPause::cTraceHookPause() : m_wasPaused(s_hookPaused) {
    s_hookPaused = true;
}

cTraceHookPause::~cTraceHookPause() {
    s_hookPaused = m_wasPaused;
}

void ForgetLogClient(cLogClient* client) {
    if (client == nullptr || s_client != client) {
        return;
    }
    s_client = nullptr;
    // Registering null is the way to learn which hook is installed; one that is not this API's is
    // put back.
    const fwk::AuditRecordLogFunc installed = fwk::fwk_RegisterAuditRecordLogFunc(nullptr);
    if (installed != &CreateAuditRecordByTraceEntry) {
        fwk::fwk_RegisterAuditRecordLogFunc(installed);
    }
}

void RegisterLogClient(cLogClient* client) {
    s_client = client;
    fwk::fwk_RegisterAuditRecordLogFunc(&CreateAuditRecordByTraceEntry);
}

bool CreateAuditRecordWithUserEvidence(const std::string& domain, const std::string& level,
                                       const std::string& eventId, const std::string& userId,
                                       const fwk::cData& evidence, const std::string& message) {
    if (s_client == nullptr) {
        return false;
    }
    return s_client->CreateAuditRecord(domain, level, eventId, userId, evidence, message);
}

bool CreateAuditRecordWithUser(const std::string& domain, const std::string& level,
                               const std::string& eventId, const std::string& userId,
                               const std::string& message) {
    return CreateAuditRecordWithUserEvidence(domain, level, eventId, userId, fwk::cData(), message);
}

bool CreateAuditRecord(const std::string& domain, const std::string& level,
                       const std::string& eventId, const std::string& message) {
    return CreateAuditRecordWithUserEvidence(domain, level, eventId, "", fwk::cData(), message);
}

bool CreateAuditRecordByTraceEntry(const fwk::cTraceEntry& entry) {
    if (s_client == nullptr || s_hookPaused) {
        return false;
    }
    const cTraceHookPause pause;
    // Module "net", file "a.cpp" and id "7" give "net/a.cpp-7", which also serves as the record's
    // subject.
    const std::string cause = entry.module + "/" + entry.file + "-" + entry.id;
    const fwk::cTracePeer& peer = entry.subject;
    // A peer other than an administrator has one bound for all it causes here, whatever
    // the call site: how many ways it can fail does not multiply what it may write. The
    // process's own records and an administrator's are bound per call site.
    const bool perCallSite = peer.key.empty() || peer.trusted;
    s_client->CreateBoundedAuditRecord(
        perCallSite ? cause : std::string(kAnyCallSite),
        cAuditBound::Peer{peer.key, peer.text, peer.trusted},
        cAuditBound::Record{journalIO::kLogClassManufactor, LevelWord(entry.level),
                            journalIO::kEventSystemTrace, cause, "",
                            peer.text.empty() ? entry.text : entry.text + " (" + peer.text + ")"});
    // True also when the record was merely counted and not yet written.
    return true;
}

} // namespace logClient
