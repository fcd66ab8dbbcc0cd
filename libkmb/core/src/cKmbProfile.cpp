/*
 * Handles requests on a single profile node by verb: GET answers with the node itself, POST stores
 * it, DELETE removes it, and other verbs are answered as unsupported. A check runs before either
 * change, HostValidate for a store and RemoveRefusal for a removal, so a refused request never
 * reaches the table. Store and Remove then follow the same order: SQL first, then the answer, then
 * the host hook if notices are enabled.
 */
#include "kmb/cKmbProfile.h"

#include "fwk/cTracepoint.h"
#include "kmb/cKmbProcessor.h"

namespace kmb {

// The word is turned into a std::string for trace and refusal texts, so it must not be null.
cKmbProfile::cKmbProfile(const std::string& type, const std::string& id,
                         const std::string& description, const char* table, const char* word)
    : cKmbResourceNode(type, id, description), m_table(table), m_word(word) {}

ResourceProcessed cKmbProfile::ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                               secureIO::ccSecurityContext* /*context*/,
                                               unsigned int /*fragmentation*/,
                                               const std::string& verb,
                                               fwk::s_map_string_string* /*query*/,
                                               fwk::s_list_iserialize* /*objects*/) {
    if (verb == "GET") {
        AnswerSelf(tid, channel);
    } else if (verb == "POST") {
        std::string error;
        if (HostValidate(error)) {
            Store(tid, channel);
        } else {
            // A refusal always says why, also where the host's gate gives no reason.
            StoreFailed(tid, channel,
                        error.empty() ? std::string(m_word) + " refused by the host" : error);
        }
    } else if (verb == "DELETE") {
        // An empty string means removal may go ahead; other text blocks it and becomes the error
        // in the answer.
        const std::string refusal = RemoveRefusal();
        if (refusal.empty()) {
            Remove(tid, channel);
        } else {
            Answer(tid, channel, false, refusal, nullptr);
        }
    } else {
        AnswerVerbNotSupported(tid, channel, verb);
    }
    // Refused and failed requests also end here, because the outcome travels in the answer and not
    // in the return value.
    return Processed;
}

bool cKmbProfile::SqlStore(std::string& error) {
    return SqlStoreObject(m_table, this, 1, nullptr, error);
}

bool cKmbProfile::SqlRemove(std::string& error) {
    return SqlRemoveObject(m_table, error);
}

// Accepts the object and clears the error, so text left by an earlier call cannot pass for a
// refusal reason.
bool cKmbProfile::HostValidate(std::string& error) {
    error.clear();
    return true;
}

// A node without a processor counts as having notices off, so the null test must come first.
bool cKmbProfile::NoticesEnabled() const {
    return GetKmbProcessor() != nullptr && GetKmbProcessor()->ChangedNotifiesEnabled();
}

void cKmbProfile::Store(const fwk::s_uuid& tid, fwk::cChannel* channel) {
    std::string error;
    if (!SqlStore(error)) {
        StoreFailed(tid, channel, error);
        return;
    }
    const std::string id = GetObjectId();
    FWK_TRACE("KMBOBJECT", "710", 0, std::string(m_word) + "[" + id + "] stored", "");
    Answer(tid, channel, true, "", nullptr);
    // Reached only after a successful store, so HostStored never runs for a row that was not
    // written.
    if (NoticesEnabled()) {
        HostStored();
    }
}

// Shared by the host's refusal in ProcessInternal and the SQL failure in Store, so both are traced
// and answered alike.
void cKmbProfile::StoreFailed(const fwk::s_uuid& tid, fwk::cChannel* channel,
                              const std::string& error) {
    FWK_TRACE("KMBOBJECT", "710", 1,
              std::string(m_word) + "[" + GetObjectId() + "] store failed, error=" + error, "");
    Answer(tid, channel, false, error, nullptr);
}

void cKmbProfile::Remove(const fwk::s_uuid& tid, fwk::cChannel* channel) {
    const std::string id = GetObjectId();
    FWK_TRACE("KMBOBJECT", "711", 0, std::string(m_word) + "[" + id + "]: remove", "");
    std::string error;
    if (!SqlRemove(error)) {
        FWK_TRACE("KMBOBJECT", "713", 1,
                  std::string(m_word) + "[" + id + "] remove failed error=" + error, "");
        Answer(tid, channel, false, error, nullptr);
        return;
    }
    FWK_TRACE("KMBOBJECT", "712", 0, std::string(m_word) + "[" + id + "] removed", "");
    Answer(tid, channel, true, "", nullptr);
    if (NoticesEnabled()) {
        HostRemoved();
    }
}

} // namespace kmb
