/*
 * Holds one switch table, its validity dates and its handlers with their timed actions, and moves
 * it between XML, bytes, storage and the host. A table that comes as XML has its dates checked on
 * reading, then its handlers by Validate. A POST first needs the table user's login, is validated
 * again and is then stored; the host gets the table through AnnounceToHost, which validates once
 * more. Failed logins are counted in one guard shared by the tables of the process. A table that
 * has run out is refused as XML but still loads from bytes.
 */
#include "kmb/ccKmbRelaysSwtProfile.h"

#include "cSwtLoginGuard.h"

#include "accessio/accessio.h"
#include "fwk/TraceText.h"
#include "fwk/cClock.h"
#include "fwk/cHelper.h"
#include "fwk/cTracepoint.h"
#include "fwk/sCalendar.h"
#include "fwk/s_map_string_string.h"
#include "kmb/IKmbUserReference.h"
#include "kmb/cKmbProcessor.h"
#include "secureio/ccSecurityContext.h"
#include "switchio/SwitchTableRules.h"
#include "treekit/xml.h"

#include <cstddef>
#include <cstdint>

namespace kmb {

namespace {
const char* const kDescription = "Switchtable Profile";
// Of a login name, the records show this much.
constexpr std::size_t kShownNameBytes = 64;

// The failed logins of the process: they count whichever table is asked for.
cSwtLoginGuard& LoginGuard() {
    static cSwtLoginGuard guard;
    return guard;
}

bool IsDigits(const std::string& text, size_t maxDigits) {
    return !text.empty() && text.size() <= maxDigits &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// "DD.MM.YYYY" as "YYYY-MM-DD", or empty for any other text.
std::string IsoDate(const std::string& text) {
    // Only the form is checked here: 05.11.2024 becomes 2024-11-05, and 31.02.2024 would become
    // 2024-02-31, which is left for the calendar to judge. The length test comes first, so that
    // the indexes and substrings stay within the text.
    if (text.size() != 10 || text[2] != '.' || text[5] != '.' ||
        !IsDigits(text.substr(0, 2) + text.substr(3, 2) + text.substr(6, 4), 8)) {
        return "";
    }
    return text.substr(6, 4) + "-" + text.substr(3, 2) + "-" + text.substr(0, 2);
}

bool CheckDate(const std::string& text, std::string& error) {
    const std::string iso = IsoDate(text);
    if (iso.empty()) {
        error = "date is not valid: " + text;
        return false;
    }
    fwk::sCalendar calendar;
    return calendar.FromLocalString(iso + "T00:00:00", error);
}

// Whether the table is still valid (ends after now and after its start); `distance`
// is how far its end lies from now, in seconds. Counted in 64 bits, so a table that
// ends after 2038 does not read as expired.
bool CheckEnd(const std::string& validTo, const std::string& validFrom, uint64_t& distance) {
    // A table without an end never runs out; validFrom is not looked at in this case.
    if (validTo.empty()) {
        distance = 0;
        return true;
    }
    const std::string to = IsoDate(validTo);
    const std::string from = IsoDate(validFrom);
    fwk::sCalendar end;
    fwk::sCalendar start;
    std::string error;
    // An end counts to the last second of its day, so a table from 05.11.2024 to 05.11.2024 covers
    // that whole day. With an unreadable date the method returns false and leaves distance as the
    // caller set it.
    if (to.empty() || from.empty() || !end.FromLocalString(to + "T23:59:59", error) ||
        !start.FromLocalString(from + "T00:00:00", error)) {
        return false;
    }
    const int64_t endSeconds = end.GetLocalSeconds();
    const int64_t nowSeconds = fwk::sCalendar::FromNow().GetLocalSeconds();
    // The smaller value is taken from the larger before the cast to unsigned, so the distance
    // cannot wrap: an end 100 s ago and an end in 100 s both give 100. Only the return value tells
    // them apart.
    distance = static_cast<uint64_t>(endSeconds > nowSeconds ? endSeconds - nowSeconds
                                                             : nowSeconds - endSeconds);
    return endSeconds > nowSeconds && endSeconds > start.GetLocalSeconds();
}

bool ReadAction(xmlNode* node, fwk::s_swt_action& action) {
    std::string type;
    std::string duration;
    std::string delay;
    // All three attributes are required, and the action is filled only once all were found. The
    // time elements below may be absent, and the last one wins if a name occurs twice.
    if (!xml::xmlAttrGetContentByName(node, type, "type") ||
        !xml::xmlAttrGetContentByName(node, duration, "duration") ||
        !xml::xmlAttrGetContentByName(node, delay, "activationDelay")) {
        return false;
    }
    action.type = type;
    action.duration = duration;
    action.activationDelay = delay;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string text;
        if (xml::xmlNodeGetContentByName(child, text, "Minutes")) {
            action.minutes = text;
        } else if (xml::xmlNodeGetContentByName(child, text, "Hours")) {
            action.hours = text;
        } else if (xml::xmlNodeGetContentByName(child, text, "Days")) {
            action.days = text;
        } else if (xml::xmlNodeGetContentByName(child, text, "Months")) {
            action.months = text;
        } else if (xml::xmlNodeGetContentByName(child, text, "Weekday")) {
            action.weekday = text;
        }
    }
    return true;
}

bool ReadHandler(xmlNode* node, fwk::s_swt_switchhandler& handler, std::string& error) {
    std::string type;
    if (!xml::xmlAttrGetContentByName(node, type, "type")) {
        error = "Attribute type in switch-handler section is missing";
        return false;
    }
    handler.type = type;
    std::string priority;
    // A missing priority is no error: the handler is read without it.
    xml::xmlAttrGetContentByName(node, priority, "priority");
    handler.priority = priority;
    // This catches an element with nothing in it. White space between tags is a child too, so the
    // loop skips what is not an Action element, and a handler may come out with no actions.
    if (node->children == nullptr) {
        error = "section switch-handler has no child";
        return false;
    }
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || xml::xmlNodeGetName(child) != "Action") {
            continue;
        }
        fwk::s_swt_action action;
        if (!ReadAction(child, action)) {
            error = "Properties of action section are missing";
            return false;
        }
        handler.actions.push_back(action);
    }
    return true;
}

// Writes the names that ReadHandler and ReadAction look for, so both sides must change together.
// The five time elements are written even when empty.
void WriteHandler(xmlNode* node, const fwk::s_swt_switchhandler& handler) {
    xmlNode* element = xml::xmlNodeAddChild(node, "switch-handler", "");
    xml::xmlNodeAddAttr(element, "type", handler.type);
    xml::xmlNodeAddAttr(element, "priority", handler.priority);
    for (const fwk::s_swt_action& action : handler.actions) {
        xmlNode* child = xml::xmlNodeAddChild(element, "Action", "");
        xml::xmlNodeAddAttr(child, "type", action.type);
        xml::xmlNodeAddAttr(child, "duration", action.duration);
        xml::xmlNodeAddAttr(child, "activationDelay", action.activationDelay);
        xml::xmlNodeAddChild(child, "Minutes", action.minutes);
        xml::xmlNodeAddChild(child, "Hours", action.hours);
        xml::xmlNodeAddChild(child, "Days", action.days);
        xml::xmlNodeAddChild(child, "Months", action.months);
        xml::xmlNodeAddChild(child, "Weekday", action.weekday);
    }
}
} // namespace

ccKmbRelaysSwtProfile::ccKmbRelaysSwtProfile() : ccKmbRelaysSwtProfile("swt profile") {}

ccKmbRelaysSwtProfile::ccKmbRelaysSwtProfile(const std::string& id)
    : cKmbProfile(sTypeName(), id, kDescription, kTable, "swtProfile") {}

// The order of the fields is the byte format: DeserializeFields reads them in the same order, and
// a change on one side alone makes the bytes unreadable.
bool ccKmbRelaysSwtProfile::SerializeFields(fwk::cSerializeBuffer& buffer) const {
    return m_validFrom.Serialize(buffer) && m_validTo.Serialize(buffer) &&
           m_handlers.Serialize(buffer);
}

bool ccKmbRelaysSwtProfile::DeserializeFields(fwk::cSerializeBuffer& buffer) {
    fwk::s_string validFrom;
    fwk::s_string validTo;
    if (!validFrom.Deserialize(buffer) || !validTo.Deserialize(buffer) ||
        !m_handlers.Deserialize(buffer)) {
        return false;
    }
    m_validFrom = validFrom;
    m_validTo = validTo;
    return true;
}

bool ccKmbRelaysSwtProfile::Deserialize(fwk::cSerializeBuffer& buffer) {
    if (!cKmbResourceNode::Deserialize(buffer)) {
        return false;
    }
    FWK_TRACE("KMBOBJECT", "911", 0,
              "ccKmbRelaysSwtProfile::Deserialize, switchhandler: " + m_handlers.ToString(""), "");
    uint64_t distance = 0;
    // Running out is only traced here and the read still succeeds. The limit of 86400 s is one
    // day: a table valid to 01.03. lies 43201 s back at noon on 02.03. and is not traced, but
    // 129601 s at noon on 03.03. and is. An unreadable date leaves distance at 0 and is not traced
    // either.
    if (!CheckEnd(m_validTo, m_validFrom, distance) && distance > 86400U) {
        FWK_TRACE("KMBOBJECT", "910", 0,
                  "ccKmbRelaysSwtProfile::Deserialize, profile has expired since one day and will "
                  "be removed, ID: " +
                      GetObjectId() + ", validTo: " + m_validTo.str(),
                  "");
    }
    return true;
}

bool ccKmbRelaysSwtProfile::Serialize(xmlNode*& node, const char* name) const {
    if (!BeginElement(node, name, DefaultElement())) {
        return false;
    }
    xml::xmlNodeAddAttr(node, "id", GetObjectId());
    xml::xmlNodeAddAttr(node, "validFrom", m_validFrom);
    // Left out when empty, since a missing validTo is what the reader takes as a table without
    // end.
    if (!m_validTo.str().empty()) {
        xml::xmlNodeAddAttr(node, "validTo", m_validTo);
    }
    if (!GetDescription().empty()) {
        xml::xmlNodeAddChild(node, "description", GetDescription());
    }
    for (const fwk::s_swt_switchhandler& handler : m_handlers) {
        WriteHandler(node, handler);
    }
    return true;
}

bool ccKmbRelaysSwtProfile::Deserialize(xmlNode*& node, std::string& error) {
    error.clear();
    if (node == nullptr) {
        error = "no xml node for swt-profile";
        return false;
    }
    const int version = DeserializeVersion(node);
    if (!IsVersion(version, Version())) {
        error = "ccKmbRelaysSwtProfile invalid xml version " + std::to_string(version & 0xFF);
        return false;
    }
    std::string id;
    if (!xml::xmlAttrGetContentByName(node, id, "id")) {
        error = "object Id not found";
        return false;
    }
    SetObjectId(id);
    // Removes the constructor's text, so a table without a description element ends with an empty
    // description.
    SetDescription("");
    std::string validFrom;
    if (!xml::xmlAttrGetContentByName(node, validFrom, "validFrom")) {
        error = "value validFrom not found";
        return false;
    }
    if (!CheckDate(validFrom, error)) {
        return false;
    }
    m_validFrom = validFrom;
    std::string validTo;
    if (xml::xmlAttrGetContentByName(node, validTo, "validTo")) {
        uint64_t distance = 0;
        // An end that is past, unreadable or not after the start gives this same error. Without
        // the attribute validTo stays empty and the table has no end.
        if (!CheckEnd(validTo, validFrom, distance)) {
            error = "swt Profil " + id + ", validTo has expired:  " + validTo;
            return false;
        }
    }
    m_validTo = validTo;
    FWK_TRACE("KMBOBJECT", "912", 0,
              "ccKmbRelaysSwtProfile::Deserialize, ID: " + id + ", validFrom: " + validFrom +
                  ", validTo: " + validTo,
              "");
    if (node->children == nullptr) {
        error = "no child nodes in swt-profile";
        return false;
    }
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        std::string text;
        if (xml::xmlNodeGetContentByName(child, text, "description")) {
            SetDescription(text);
        } else if (child->type == XML_ELEMENT_NODE &&
                   xml::xmlNodeGetName(child) == "switch-handler") {
            fwk::s_swt_switchhandler handler;
            const bool read = ReadHandler(child, handler, error);
            if (!read) {
                return false;
            }
            m_handlers.push_back(handler);
        }
    }
    return Validate(error);
}

bool ccKmbRelaysSwtProfile::Validate(std::string& error) {
    return switchIO::CheckSwitchTable(GetObjectId(), m_handlers, error);
}

std::string ccKmbRelaysSwtProfile::ToString(const std::string& format) const {
    if (format == "SI") {
        return "id=" + GetObjectId() + "\r\ndescription=" + GetDescription() +
               "\r\nvalidFrom=" + m_validFrom.str() + "\r\nvalidTo=" + m_validTo.str() +
               "\r\nlistSwitchHandler=" + m_handlers.ToString(format);
    }
    return TypeInfo() + ", id=" + GetObjectId() + ", description=" + GetDescription() +
           ", validFrom=" + m_validFrom.str() + ", validTo=" + m_validTo.str() +
           ", listSwitchHandler=" + m_handlers.ToString(format);
}

// Takes user and password from the query and returns true only if the user's stored profile
// accepts them. A name that is not plain, a name without a profile and a wrong password all end in
// the same reason, so the answer does not tell a peer which names exist.
bool ccKmbRelaysSwtProfile::CheckLogin(const secureIO::ccSecurityContext* context,
                                       fwk::s_map_string_string* query, std::string& reason) {
    fwk::s_string user;
    fwk::s_string password;
    if (query != nullptr) {
        query->TryGetValue(fwk::s_string("user"), user);
        query->TryGetValue(fwk::s_string("password"), password);
    }
    // The failures count against the HAN user who asks, never against the name asked
    // for: a peer that guesses locks itself out, not the table's user.
    const std::string requester = context != nullptr ? context->GetUserName() : std::string();
    // The name becomes one path segment: a plain word like a table id, nothing that
    // could lead elsewhere. The peer chose it: it is shown quoted, escaped and cut, so it
    // cannot pass for the words around it (such as the peer the record names).
    const bool plain = switchIO::IsPlainWord(user);
    const std::string shown = fwk::QuotedText(user.str(), kShownNameBytes);
    // One reading of the clock serves the check, the count and the wait shown in the trace.
    const std::int64_t now = fwk::cClock::MonotonicMs();
    // Asked before the password is tested: while a requester has to wait, even the right password
    // is refused, and the attempt is not counted as a further failure.
    if (LoginGuard().WaitMs(requester, now) > 0) {
        reason = "too many failed logins, try again later";
        FWK_TRACE("KMBOBJECT", "717", 0,
                  "swtProfile[" + GetObjectId() + "]: user athorization refused, user: " + shown,
                  "");
        return false;
    }
    bool accepted = false;
    if (plain) {
        std::string error;
        fwk::ISerialize* stored =
            GetKmbProcessor()->GetKmbObject<fwk::ISerialize>(kUserFolder + user.str(), error);
        auto* profile = dynamic_cast<IKmbUserReference*>(stored);
        accepted =
            profile != nullptr && profile->GetUserReference().ValidatePassword(password.str());
        // The password is passed on only after it was accepted, and while stored is still held, as
        // profile points to the same object.
        if (accepted) {
            profile->RenewDigest(password.str());
        }
        // Releasing stored and not profile also covers an object of another class, for which the
        // cast gave null.
        if (stored != nullptr) {
            stored->Release();
        }
    }
    if (accepted) {
        reason.clear();
        return true;
    }
    reason = "user or password not accepted";
    // A guess at a password is an audit matter; the password itself is never shown. The
    // trace's subject names the HAN user and address that asked.
    FWK_TRACE("KMBOBJECT", "717", 1,
              "swtProfile[" + GetObjectId() + "]: user athorization failed:" + reason +
                  ", user: " + shown,
              "");
    // When Failed returns true, a second trace tells how long the requester is refused. The wait
    // is rounded up to whole seconds: 1500 ms give (1500 + 999) / 1000 = 2 s.
    if (LoginGuard().Failed(requester, now)) {
        const std::int64_t waitMs = LoginGuard().WaitMs(requester, now);
        FWK_TRACE("KMBOBJECT", "718", 1,
                  "swtProfile logins of HAN user " + fwk::ConsoleText(requester) +
                      " refused after " + std::to_string(cSwtLoginGuard::kMaxFailures) +
                      " failed logins within " + std::to_string(cSwtLoginGuard::kWindowMs / 1000) +
                      " s, for " + std::to_string((waitMs + 999) / 1000) + " s",
                  "");
    }
    return false;
}

ResourceProcessed ccKmbRelaysSwtProfile::ProcessInternal(
    const fwk::s_uuid& tid, fwk::cChannel* channel, secureIO::ccSecurityContext* context,
    unsigned int fragmentation, const std::string& verb, fwk::s_map_string_string* query,
    fwk::s_list_iserialize* objects) {
    // A peer's store and delete both ask for the table user's login; the processor's
    // own clean-up of a table that has run out (an internal request, no channel) does not.
    const bool needsLogin = verb == "POST" || (verb == "DELETE" && channel != nullptr);
    std::string reason;
    // The login comes before the check of the table, so a peer that fails it learns nothing about
    // what Validate would say. A POST needs the login even without a channel.
    if (needsLogin && !CheckLogin(context, query, reason)) {
        Answer(tid, channel, false, reason, nullptr);
        return Processed;
    }
    // A DELETE that has passed the login and the verbs that need none are the base class's work;
    // below this only POST remains.
    if (verb != "POST") {
        return cKmbProfile::ProcessInternal(tid, channel, context, fragmentation, verb, query,
                                            objects);
    }
    // The table came in its byte form: it is checked again before it is stored.
    if (!Validate(reason)) {
        StoreFailed(tid, channel, reason);
        return Processed;
    }
    Store(tid, channel);
    return Processed;
}

// A table that fails the rules stays away from the host: the error is traced and the protocol is
// not called.
void ccKmbRelaysSwtProfile::AnnounceToHost() {
    std::string error;
    if (!Validate(error)) {
        FWK_TRACE("KMBOBJECT", "914", 1,
                  "swtProfile[" + GetObjectId() + "] not handed to the host, error=" + error, "");
        return;
    }
    GetKmbProcessor()->GetProtocol()->RelaisSwitchtableChanged(GetObjectId(), m_validFrom,
                                                               m_validTo, m_handlers);
}

void ccKmbRelaysSwtProfile::HostStored() {
    FWK_TRACE("KMBOBJECT", "913", 0, "Profile new/changed: " + GetObjectId(), "");
    AnnounceToHost();
}

void ccKmbRelaysSwtProfile::HostRemoved() {
    // The id alone is sent and nothing is validated, so a table that breaks the rules can be
    // withdrawn too.
    GetKmbProcessor()->GetProtocol()->RelaisSwitchtableDeleted(GetObjectId());
}

} // namespace kmb
