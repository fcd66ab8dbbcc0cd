/*
 * Turns requests on the system folder into host calls, and the host's later callbacks into
 * answers. A handler first opens a transaction under the request's id and then asks the host; the
 * matching Have or On method closes the transaction with that same id. Reboot differs: the host
 * accepts or refuses within the call, so the handler answers by itself. Which verbs a method takes
 * is settled once, when the handlers are registered at start.
 */
#include "kmb/ccKmbSystem.h"

#include "kmb/cKmbProcessor.h"
#include "kmb/ccKmbSystemConfig.h"
#include "kmb/ccKmbSystemStatus.h"
#include "kmb/ccKmbUpdateStatus.h"

#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"

namespace kmb {

namespace {
// The value starts as the fallback and the lookup may overwrite it, so a null query and a missing
// key both end in the fallback.
std::string QueryValue(const fwk::s_map_string_string* query, const char* key,
                       const char* fallback) {
    fwk::s_string value(fallback);
    if (query != nullptr) {
        query->TryGetValue(fwk::s_string(key), value);
    }
    return value.str();
}

// Wraps one new object in a new list. Neither is released here; both are handed on with the call
// that closes the transaction.
fwk::s_list_iserialize* ListOf(fwk::ISerialize* object) {
    auto* list = new fwk::s_list_iserialize;
    list->push_back(object);
    return list;
}
} // namespace

ccKmbSystem::ccKmbSystem() : cKmbResourceNode(sTypeName(), "system", "System Folder") {}

bool ccKmbSystem::InitWithKmbProcessor(cKmbProcessor* processor) {
    // The base class goes first. If it fails, no method is registered.
    if (!cKmbResourceNode::InitWithKmbProcessor(processor)) {
        return false;
    }
    AddMethod("config", "system config", KmbHandler(&ccKmbSystem::MethodGetConfig),
              KmbHandler(&ccKmbSystem::MethodPostConfig), nullptr);
    // A null in place of a handler leaves that verb unsupported: a POST to status is answered
    // "verb POST not supported in method status".
    AddMethod("status", "system status", KmbHandler(&ccKmbSystem::MethodGetStatus), nullptr,
              nullptr);
    AddMethod("update", "system update", KmbHandler(&ccKmbSystem::MethodGetUpdate),
              KmbHandler(&ccKmbSystem::MethodPostUpdate), nullptr);
    // Reboot is started by a GET; there is no POST handler for it.
    AddMethod("reboot", "system reboot", KmbHandler(&ccKmbSystem::MethodGetReboot), nullptr,
              nullptr);
    return true;
}

ResourceProcessed ccKmbSystem::MethodGetConfig(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                               secureIO::ccSecurityContext*, unsigned int,
                                               fwk::s_map_string_string* query,
                                               fwk::s_list_iserialize*) {
    // The transaction has to be open before the host is asked, because the host's answer is
    // matched to it by tid. If it cannot be opened, the host is not asked and the caller learns
    // this from NotProcessed.
    if (!OpenHostTransaction("system-getconfig", "getconfig", tid, channel)) {
        return NotProcessed;
    }
    GetKmbProcessor()->GetProtocol()->QuerySystemConfig(tid, QueryValue(query, "name", "unknown"));
    return Processed;
}

ResourceProcessed ccKmbSystem::MethodPostConfig(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                                secureIO::ccSecurityContext*, unsigned int,
                                                fwk::s_map_string_string* query,
                                                fwk::s_list_iserialize*) {
    if (!OpenHostTransaction("system-postconfig", "postconfig", tid, channel)) {
        return NotProcessed;
    }
    // Both parameters fall back to "unknown". A POST with name=x and no value therefore asks the
    // host for the change x=unknown.
    GetKmbProcessor()->GetProtocol()->ChangeSystemConfig(tid, QueryValue(query, "name", "unknown"),
                                                         QueryValue(query, "value", "unknown"));
    return Processed;
}

ResourceProcessed ccKmbSystem::MethodGetStatus(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                               secureIO::ccSecurityContext*, unsigned int,
                                               fwk::s_map_string_string* query,
                                               fwk::s_list_iserialize*) {
    if (!OpenHostTransaction("system-status", "status", tid, channel)) {
        return NotProcessed;
    }
    // Without a scope parameter the host is asked for "process".
    GetKmbProcessor()->GetProtocol()->QuerySystemStatus(tid, QueryValue(query, "scope", "process"));
    return Processed;
}

ResourceProcessed ccKmbSystem::MethodGetUpdate(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                               secureIO::ccSecurityContext*, unsigned int,
                                               fwk::s_map_string_string* query,
                                               fwk::s_list_iserialize*) {
    if (!OpenHostTransaction("system-getupdate", "get-update", tid, channel)) {
        return NotProcessed;
    }
    // Unlike config and status, the query goes on unread, and a null one goes on as null. Defaults
    // and checks of its parameters are up to the host.
    GetKmbProcessor()->GetProtocol()->QueryUpdateStatus(tid, query);
    return Processed;
}

ResourceProcessed ccKmbSystem::MethodPostUpdate(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                                secureIO::ccSecurityContext*, unsigned int,
                                                fwk::s_map_string_string* query,
                                                fwk::s_list_iserialize*) {
    if (!OpenHostTransaction("system-postupdate", "post-update", tid, channel)) {
        return NotProcessed;
    }
    GetKmbProcessor()->GetProtocol()->UpdateSystem(tid, query);
    return Processed;
}

ResourceProcessed ccKmbSystem::MethodGetReboot(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                               secureIO::ccSecurityContext*, unsigned int,
                                               fwk::s_map_string_string* query,
                                               fwk::s_list_iserialize*) {
    std::string error;
    // No transaction is opened, as the return value is already the host's decision and no callback
    // has to be awaited. On a refusal, error carries the reason to the requester.
    const bool accepted = GetKmbProcessor()->GetProtocol()->RebootSystem(tid, query, error);
    Answer(tid, channel, accepted, error, nullptr);
    return Processed;
}

// Ends both the reading and the changing of a config value. The object is built just when error is
// empty; a failed request gets the reason without an object.
void ccKmbSystem::HaveSystemConfig(const fwk::s_uuid& tid, const std::string& error,
                                   const std::string& name, const std::string& value) {
    CloseHostTransaction(tid, error.empty(), error,
                         error.empty() ? ListOf(new ccKmbSystemConfig(name, value)) : nullptr);
}

void ccKmbSystem::HaveSystemInfo(const fwk::s_uuid& tid, const std::string& error,
                                 const fwk::s_map_string_string* info) {
    fwk::s_list_iserialize* objects = nullptr;
    // Info and error are independent. With the error "partial" and the entry cpu=3, the answer is
    // a failure that still carries a status object holding cpu=3.
    if (info != nullptr) {
        auto* status = new ccKmbSystemStatus;
        for (const auto& entry : *info) {
            status->AddStatus(entry.first, entry.second);
        }
        objects = ListOf(status);
    }
    CloseHostTransaction(tid, error.empty(), error, objects);
}

void ccKmbSystem::HaveSystemUpdateStatus(const fwk::s_uuid& tid, const std::string& error,
                                         const fwk::s_map_string_string* status) {
    // The status object goes along on failure too. A null map is allowed and gives an object
    // without entries.
    CloseHostTransaction(tid, error.empty(), error, ListOf(new ccKmbUpdateStatus(status)));
}

void ccKmbSystem::OnUpdateSystemResponse(const fwk::s_uuid& tid, bool success,
                                         const std::string& error) {
    // Success comes from the host's flag here, not from an empty error text as in the methods
    // above.
    CloseHostTransaction(tid, success, error, nullptr);
}

} // namespace kmb
