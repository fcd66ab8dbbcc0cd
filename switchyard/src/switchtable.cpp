/*
 * Keeps the switch tables in a list and turns those within their dates into crontab rows. Setting
 * a table, a change of the system time and the start arm a timer; when it fires, UpdateCrontab
 * works the windows out, saves the blacklist and asks for the installed crontab, and the messages
 * of that run carry the update on. Deleting an active table updates at once. A table that ends or
 * is deleted while active has its relays discarded and its id blacklisted. SetServiceParts must
 * come before this, as the blacklist is used without a null check.
 */
#include "switchtable.h"
#include "switchtableBlacklist.h"
#include "switchtableFiles.h"

#include "relaisinterlock.h"

#include "switchio/SwitchTableRules.h"
#include "switchio/cSwitchServer.h"
#include "switchio/ccRelaisSwitchResponse.h"

#include "fwk/cFile.h"
#include "fwk/cHelper.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/sCalendar.h"
#include "fwk/s_swt_switchhandler.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <utility>

namespace switchYard {

using namespace switchtable;

namespace {
// A burst of changes (all stored tables at the processor host's start) gives one update.
constexpr unsigned kDebounceSec = 10;
// An expired table is cleaned up a day after its last day.
constexpr std::uint64_t kCleanupAfterSec = 86400;
// The next update is never further off than a day; it works the delay out again.
constexpr std::uint64_t kMaxUpdateDelaySec = 86400;

// These names are the device texts of the switch tables; a device that is not among them is left
// out when a table's devices are discarded. The map is built at the first call.
const std::map<std::string, board::_RelaisNameEnum>& Devices() {
    static const std::map<std::string, board::_RelaisNameEnum> devices = {
        {"relay_s1", board::relay_s1}, {"relay_s2", board::relay_s2}, {"relay_w1", board::relay_w1},
        {"relay_w2", board::relay_w2}, {"power_4", board::power_4},   {"power_s", board::power_s},
        {"power_w", board::power_w}};
    return devices;
}

bool IsDigits(const std::string& text, std::size_t length) {
    return text.size() == length &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A date DD.MM.YYYY at a time of day as local seconds. `present` is false for a
// text that names no date at all (not 10 characters, not three parts).
bool DateSeconds(const std::string& date, const char* timeOfDay, bool& present,
                 std::int64_t& seconds) {
    const std::vector<std::string> parts = fwk::cHelper::GetStringTokens(date, ".");
    // Tells a missing date from a bad one: an empty text is not present, while ab.cd.efgh has the
    // shape of a date and fails the digit test below.
    present = date.size() == 10 && parts.size() == 3;
    if (!present) {
        return false;
    }
    fwk::sCalendar calendar;
    std::string error;
    if (!IsDigits(parts[0], 2) || !IsDigits(parts[1], 2) || !IsDigits(parts[2], 4) ||
        !calendar.FromLocalString(parts[2] + "-" + parts[1] + "-" + parts[0] + "T" + timeOfDay,
                                  error)) {
        return false;
    }
    seconds = calendar.GetLocalSeconds();
    return true;
}

std::uint64_t Distance(std::int64_t a, std::int64_t b) {
    return a > b ? static_cast<std::uint64_t>(a - b) : static_cast<std::uint64_t>(b - a);
}
} // namespace

cSwitchtable::cSwitchtable(fwk::cService* service)
    : fwk::cMessageSink(service, "switchtable"), m_updateTimer(service, false, this),
      m_logTimer(service, false, this), m_runTimer(service, false, this), m_crontab(service, this) {
    service->RegisterMessageSink(this);
    // A crontab that hangs is ended together with whatever it started.
    m_crontab.SetOwnGroup(true);
    fwk::cFile::Delete(Cronfile());
}

cSwitchtable::~cSwitchtable() {
    EndRun();
    if (m_takenLog >= 0) {
        ::close(m_takenLog);
    }
    GetService()->UnRegisterMessageSink(this);
}

void cSwitchtable::SetServiceParts(cRelaisInterlock* interlock, switchServer::cSwitchServer* server,
                                   cSwtProfileBlacklist* blacklist) {
    m_interlock = interlock;
    m_server = server;
    m_blacklist = blacklist;
}

void cSwitchtable::Start() {
    // A table set before the start has armed the timer already; that wait is kept.
    if (!m_updateTimer.IsRunning()) {
        m_updateTimer.StartSec(kDebounceSec, kMsgUpdate);
    }
}

void cSwitchtable::InitMessageMap() {
    AddEntry(kMsgUpdate, &cSwitchtable::OnUpdateCrontab, nullptr);
    AddEntry(kMsgCheckLog, &cSwitchtable::OnCheckCrondLogfile, nullptr);
    AddEntry(kMsgCreated, &cSwitchtable::OnCrontabStarted, nullptr);
    AddEntry(kMsgError, &cSwitchtable::OnCrontabError, nullptr);
    AddEntry(kMsgExit, &cSwitchtable::OnCrontabExit, nullptr);
    AddEntry(kMsgListingError, &cSwitchtable::OnListingError, nullptr);
    AddEntry(kMsgListingExit, &cSwitchtable::OnListingExit, nullptr);
    AddEntry(kMsgRunTimeout, &cSwitchtable::OnRunTimeout, nullptr);
}

bool cSwitchtable::CheckPlaces(std::string& reason) {
    return IsOwnFolder(Cronfile(), reason) && IsOwnFolder(CrondLog(), reason);
}

void cSwitchtable::SetProfile(const std::string& id, const std::string& validFrom,
                              const std::string& validTo,
                              const fwk::s_list_swt_switchhandler& handlers) {
    FWK_TRACE(kModule, "010", 0,
              "Set New Switchtable Profile: " + id + ", validFrom: " + validFrom +
                  ", validTo: " + validTo + ", switchhandlerlist: " + handlers.ToString(""),
              "");
    m_updateTimer.StartSec(kDebounceSec, kMsgUpdate);
    auto held = std::find_if(m_profiles.begin(), m_profiles.end(),
                             [&](const Profile& p) { return p.id == id; });
    if (held != m_profiles.end()) {
        // Removing the old table keeps each id once in the list; the new one goes to the end and
        // counts as inactive until the next update works out its window.
        m_profiles.erase(held);
        FWK_TRACE(kModule, "012", 0, "Deleting Profile id: " + id, "");
    }
    std::string reason;
    Profile profile = MakeProfile(id, validFrom, validTo, handlers, reason);
    // A table that fails the rules is held all the same, so its dates are still followed and its
    // end is reported.
    if (!profile.valid) {
        FWK_TRACE(kModule, "016", 1, "Profile gets no crontab rows: " + reason, "");
    }
    FWK_TRACE(kModule, "014", 0, "Adding Profile id: " + id, "");
    m_profiles.push_back(std::move(profile));
}

cSwitchtable::Profile cSwitchtable::MakeProfile(const std::string& id, const std::string& validFrom,
                                                const std::string& validTo,
                                                const fwk::s_list_swt_switchhandler& handlers,
                                                std::string& reason) {
    Profile profile;
    profile.id = id;
    profile.validFrom = validFrom;
    profile.validTo = validTo;
    for (const fwk::s_swt_switchhandler& handler : handlers) {
        for (const fwk::s_swt_action& action : handler.actions) {
            // One row for each action, with the device and priority of its handler repeated: two
            // handlers of three actions each give six rows.
            profile.rows.push_back(Row{
                handler.type.str(), handler.priority.str(), action.type.str(),
                action.duration.str(), action.activationDelay.str(), action.minutes.str(),
                action.hours.str(), action.days.str(), action.months.str(), action.weekday.str()});
        }
    }
    bool valid = switchIO::CheckSwitchTable(id, handlers, reason);
    for (const auto& [name, date] :
         {std::make_pair("validFrom: ", &validFrom), std::make_pair("validTo: ", &validTo)}) {
        bool present = false;
        std::int64_t seconds = 0;
        // A text without the shape of a date is accepted and means no limit; one with that shape
        // that cannot be read makes the table invalid. Testing `valid` first keeps the reason of
        // the first failure.
        if (valid && !DateSeconds(*date, "00:00:00", present, seconds) && present) {
            reason = std::string("invalid ") + name + *date;
            valid = false;
        }
    }
    profile.valid = valid;
    return profile;
}

void cSwitchtable::DeleteProfile(const std::string& id) {
    auto held = std::find_if(m_profiles.begin(), m_profiles.end(),
                             [&](const Profile& p) { return p.id == id; });
    if (held == m_profiles.end()) {
        FWK_TRACE(kModule, "020", 1, "Profile not found for delete, Profile id: " + id, "");
        return;
    }
    // Noted now because the entry is gone by the time the flag is needed below. The devices are
    // discarded before the erase, since that needs the table's rows.
    const bool wasActive = held->active;
    if (wasActive) {
        DiscardProfileDevices(*held);
    }
    m_profiles.erase(held);
    // Its rows may still run until the crontab is rewritten, or after a restart.
    m_blacklist->Add(id);
    FWK_TRACE(kModule, "020", 0, "Delete Profile id: " + id, "");
    // Saved before the answer, even while a crontab run defers the update: a relay
    // manager ended now must still drop the rows after its restart.
    std::string error;
    if (!m_blacklist->Save(error)) {
        Failed("055", error);
    } else if (wasActive) {
        // An active table may have rows installed, so the crontab is rewritten without waiting for
        // the timer; for an inactive one that waits for the next update.
        UpdateCrontab();
    }
}

void cSwitchtable::SystemTimeChanged() {
    FWK_TRACE(kModule, "046", 0, "cSwitchtable::SystemTimeChanged()", "");
    // The wait for the next window edge was worked out with the old time, so the windows have to
    // be worked out again.
    m_updateTimer.StartSec(kDebounceSec, kMsgUpdate);
}

bool cSwitchtable::CheckValidFrom(const std::string& date, std::uint64_t& seconds) {
    seconds = 0;
    bool present = false;
    std::int64_t start = 0;
    if (!DateSeconds(date, "00:00:00", present, start)) {
        // No first day starts at once; a first day that cannot be read never starts.
        return !present;
    }
    const std::int64_t now = fwk::sCalendar::FromNow().GetLocalSeconds();
    seconds = Distance(start, now);
    // The first second itself does not count as started: exactly at 00:00:00 the result is false
    // with `seconds` 0, a case WorkOutBlock provides for.
    return start < now;
}

bool cSwitchtable::CheckValidTo(const std::string& date, std::uint64_t& seconds) {
    seconds = 0;
    bool present = false;
    std::int64_t end = 0;
    if (!DateSeconds(date, "23:59:59", present, end)) {
        // Without an end that can be read the table does not expire; `seconds` stays 0, which
        // WorkOutBlock takes as no end to wait for.
        return true;
    }
    const std::int64_t now = fwk::sCalendar::FromNow().GetLocalSeconds();
    seconds = Distance(end, now);
    return end > now;
}

void cSwitchtable::OnUpdateCrontab(fwk::cMsg& /*msg*/) {
    UpdateCrontab();
}

void cSwitchtable::UpdateCrontab() {
    FWK_TRACE(kModule, "030", 0, "Updating crontab...", "");
    m_updateTimer.Stop();
    if (m_crontab.IsRunning()) {
        // The run in progress shares the file; this update follows when it ends.
        m_updatePending = true;
        return;
    }
    // Must start at 0, the mark for no proposal yet, because WorkOutBlock otherwise only lowers
    // the value it is given.
    m_nextUpdate = 0;
    // Held in a member because the listing ends later, in a message, and these lines are needed
    // after that.
    m_ownLines = WorkOutBlock(m_nextUpdate);
    if (m_nextUpdate > 0) {
        m_updateTimer.StartSec(static_cast<unsigned>(m_nextUpdate), kMsgUpdate);
    }
    std::string reason;
    if (!CheckPlaces(reason)) {
        Failed("054", reason);
        return;
    }
    // WorkOutBlock may have changed the blacklist. It has to be saved before the crontab is
    // touched, so that after a restart the rows of ended tables are still dropped.
    if (!m_blacklist->Save(reason)) {
        Failed("055", reason);
        return;
    }
    ListCrontab();
}

std::string cSwitchtable::WorkOutBlock(std::uint64_t& nextUpdate) {
    for (const std::string& id : m_blacklist->Ids()) {
        FWK_TRACE(kModule, "047", 0, "Blacklist: " + id, "");
    }
    if (m_profiles.empty()) {
        FWK_TRACE(kModule, "031", 0, "No Profiles available, clearing crontab...", "");
        return "";
    }
    std::string rows;
    for (Profile& profile : m_profiles) {
        std::uint64_t seconds = 0;
        if (!CheckValidTo(profile.validTo, seconds)) {
            FWK_TRACE(kModule, "034", 0,
                      "Profile has expired, devices will be discarded, ID: " + profile.id +
                          ", validTo: " + profile.validTo,
                      "");
            // The flag is cleared below, so discarding and blacklisting happen once, at the first
            // update after the end.
            if (profile.active) {
                DiscardProfileDevices(profile);
                m_blacklist->Add(profile.id);
            }
            profile.active = false;
            // Here `seconds` is the time since the end: 3600 does nothing yet, 86400 sends the
            // notice. The table stays in the list, and `cleanedUp` keeps later updates from
            // sending it again.
            if (seconds >= kCleanupAfterSec && !profile.cleanedUp) {
                const std::string notice =
                    "Profile deleted, Id: " + profile.id + ", validTo: " + profile.validTo;
                AuditRelSwt(notice);
                FWK_TRACE(kModule, "048", 0, notice, "");
                if (m_server != nullptr) {
                    m_server->SendCleanupSwtProfileNotify(profile.id);
                }
                profile.cleanedUp = true;
            }
            continue;
        }
        // Looks again just after the end: with 10 seconds left the proposal is 12, when
        // CheckValidTo gives false. Zero means there is no end to wait for.
        std::uint64_t proposal = seconds > 0 ? seconds + 2 : 0;
        if (!CheckValidFrom(profile.validFrom, seconds)) {
            profile.active = false;
            FWK_TRACE(kModule, "035", 0,
                      "Profile inactive, activating in the future, ID: " + profile.id +
                          ", validFrom: " + profile.validFrom +
                          ", Update in s: " + std::to_string(seconds),
                      "");
            // An update in the start second itself is not yet after the start:
            // it looks again a second later instead of waiting for the end.
            const std::uint64_t untilStart = std::max<std::uint64_t>(seconds, 1);
            // The nearer edge wins: a start in 3600 seconds beats an end proposed for 500002.
            if (proposal == 0 || untilStart < proposal) {
                proposal = untilStart;
            }
        } else {
            profile.active = true;
            if (m_blacklist->Remove(profile.id)) {
                FWK_TRACE(kModule, "049", 0, "Reactivating Profile id: " + profile.id, "");
            }
        }
        if (proposal > 0 && (nextUpdate == 0 || proposal < nextUpdate)) {
            nextUpdate = proposal;
        }
        if (profile.active) {
            const std::string lines = RowLines(profile);
            for (std::size_t at = 0; at < lines.size();) {
                // Relies on RowLines ending each row with a line feed; without one the search
                // would yield 0 here and the loop would start over.
                const std::size_t end = lines.find('\n', at) + 1;
                FWK_TRACE(kModule, "033", 0, "New Crontabrow: " + lines.substr(at, end - at), "");
                at = end;
            }
            rows += lines;
        }
    }
    // A window edge ten days off, 864000 seconds, gives 86400, while 0 stays 0 and sets no timer.
    nextUpdate = std::min(nextUpdate, kMaxUpdateDelaySec);
    // A row that failed since the last check is reported before the log goes.
    ReportCrondLog();
    FWK_TRACE(kModule, "036", 0, "Crontab created, next update in s: " + std::to_string(nextUpdate),
              "");
    return Block(rows);
}

void cSwitchtable::DiscardProfileDevices(const Profile& profile) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Row& row : profile.rows) {
        // Rows differ in their times and states, but a discard needs each pair of device and
        // priority once: an on row and an off row of one relay at one priority give one entry.
        const auto pair = std::make_pair(row.device, row.priority);
        if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) {
            pairs.push_back(pair);
        }
    }
    auto* command = new switchIO::ccRelaisSwitchCommand;
    for (const auto& [device, priority] : pairs) {
        FWK_TRACE(kModule, "039", 0, "Discard Device: " + device + " with Prio: " + priority, "");
        const auto name = Devices().find(device);
        if (name == Devices().end()) {
            continue;
        }
        auto* entry = new switchIO::ccRelaisSwitchCommand::SwitchCommand;
        entry->setRelaisName(name->second);
        // Takes a single digit from 1 to 4 as the priority: "3" gives 3, while "12" gives 0.
        entry->setPriority(priority.size() == 1 && priority[0] >= '1' && priority[0] <= '4'
                               ? static_cast<unsigned char>(priority[0] - '0')
                               : 0);
        entry->setRelaisCommand(switchIO::command_discard);
        entry->setDuration("inf");
        entry->setActivationDelay("0s");
        command->AddSwitchCommand(entry);
    }
    // With no known device, or without an interlock, nothing is sent; the command is released in
    // either case.
    if (command->GetSwitchCommandCount() > 0 && m_interlock != nullptr) {
        auto* response = new switchIO::ccRelaisSwitchResponse;
        m_interlock->Switch(command, response);
        FWK_TRACE(kModule, "043", 0, "Discard all devices, response: " + response->ToString(""),
                  "");
        response->Release();
    }
    command->Release();
}

} // namespace switchYard
