#include "switchtable.h"

#include "relaisinterlock.h"

#include "journalio/AuditApi.h"
#include "journalio/AuditVocabulary.h"
#include "switchio/cSwitchServer.h"
#include "switchio/ccRelaisSwitchResponse.h"

#include "fwk/cFile.h"
#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/sCalendar.h"
#include "fwk/s_swt_switchhandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace switchYard {

namespace {
constexpr char kModule[] = "SWITCHTABLE";
constexpr char kMsgUpdate[] = "SWITCHYARD::UPDATE_CRONTAB";
constexpr char kMsgCheckLog[] = "SWITCHYARD::CHECK_CRONDLOGFILE";
constexpr char kMsgCreated[] = "SWITCHYARD::PROCESSCREATED_CRONTAB";
constexpr char kMsgError[] = "SWITCHYARD::PROCESSERROR_CRONTAB";
constexpr char kMsgExit[] = "SWITCHYARD::PROCESSEXIT_CRONTAB";
constexpr char kToolFolder[] = "/kvr/omvu";
constexpr char kEndLine[] = "############## end of file ###################";

// A burst of changes (all stored tables at the processor host's start) gives one update.
constexpr unsigned kDebounceSec = 10;
constexpr unsigned kLogCheckAfterRunSec = 30;
constexpr unsigned kLogCheckPeriodSec = 3600;
// An expired table is cleaned up a day after its last day.
constexpr std::uint64_t kCleanupAfterSec = 86400;
// The next update is never further off than a day; it works the delay out again.
constexpr std::uint64_t kMaxUpdateDelaySec = 86400;
// What the cron log check shows of the log.
constexpr std::size_t kCrondLogShown = 255;
// Blacklisted ids beyond this push out the oldest: the rows they guard are gone from
// the crontab by then.
constexpr std::size_t kMaxBlacklist = 1024;
constexpr std::size_t kMaxIdLength = 64;
constexpr std::size_t kMaxCronFieldLength = 64;

std::string CrontabProgram() {
    return fwk::fwkProperties().GetStringForKey("switchtable.crontab", "/usr/bin/crontab");
}
std::string Cronfile() {
    return fwk::fwkProperties().GetStringForKey("switchtable.cronfile", "/tmp/switchtable.cron");
}
std::string CrondLog() {
    return fwk::fwkProperties().GetStringForKey("switchtable.crondlog", "/tmp/crond.log");
}

const std::map<std::string, board::_RelaisNameEnum>& Devices() {
    static const std::map<std::string, board::_RelaisNameEnum> devices = {
        {"relay_s1", board::relay_s1}, {"relay_s2", board::relay_s2}, {"relay_w1", board::relay_w1},
        {"relay_w2", board::relay_w2}, {"power_4", board::power_4},   {"power_s", board::power_s},
        {"power_w", board::power_w}};
    return devices;
}

bool IsPowerDevice(const std::string& device) {
    return device == "power_4" || device == "power_s" || device == "power_w";
}

bool IsDigits(const std::string& text, std::size_t minLength, std::size_t maxLength) {
    return text.size() >= minLength && text.size() <= maxLength &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number of 1 to 9 digits followed by s, m, h or d.
bool IsTimeText(const std::string& text) {
    return text.size() >= 2 && std::string("smhd").find(text.back()) != std::string::npos &&
           IsDigits(text.substr(0, text.size() - 1), 1, 9);
}

bool IsNumberIn(const std::string& text, int low, int high) {
    int value = 0;
    return IsDigits(text, 1, 2) && fwk::cHelper::StringToNum(text, value) && value >= low &&
           value <= high;
}

// A cron time field: items separated by ",", each "*", a number or a range "a-b",
// optionally followed by "/" and a step; every number within the field's range.
bool IsCronField(const std::string& field, int low, int high) {
    if (field.empty() || field.size() > kMaxCronFieldLength) {
        return false;
    }
    for (const std::string& item : fwk::cHelper::GetStringTokens(field, ",")) {
        const std::vector<std::string> stepped = fwk::cHelper::GetStringTokens(item, "/");
        if (stepped.size() > 2 || (stepped.size() == 2 && !IsNumberIn(stepped[1], 1, high))) {
            return false;
        }
        const std::string& range = stepped[0];
        if (range == "*") {
            continue;
        }
        const std::vector<std::string> bounds = fwk::cHelper::GetStringTokens(range, "-");
        if (bounds.size() > 2 || !IsNumberIn(bounds[0], low, high) ||
            (bounds.size() == 2 &&
             (!IsNumberIn(bounds[1], low, high) || std::stoi(bounds[1]) < std::stoi(bounds[0])))) {
            return false;
        }
    }
    return true;
}

bool IsProfileId(const std::string& id) {
    return !id.empty() && id.size() <= kMaxIdLength &&
           std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
           });
}

// The name of the first field of the row outside the grammar, or empty.
std::string BadField(const cSwitchtable::Row& row) {
    const bool power = IsPowerDevice(row.device);
    const std::pair<const char*, bool> checks[] = {
        {"device", Devices().count(row.device) != 0},
        {"priority", row.priority.empty() || IsNumberIn(row.priority, 0, 4)},
        {"state", row.state == "on" || row.state == "off" || row.state == "discard" ||
                      (power && IsDigits(row.state, 1, 3))},
        {"duration", row.duration == "inf" || IsTimeText(row.duration)},
        {"activationDelay", row.activationDelay.empty() || IsTimeText(row.activationDelay)},
        {"minutes", IsCronField(row.minutes, 0, 59)},
        {"hours", IsCronField(row.hours, 0, 23)},
        {"days", IsCronField(row.days, 1, 31)},
        {"months", IsCronField(row.months, 1, 12)},
        {"weekday", IsCronField(row.weekday, 0, 7)},
    };
    for (const auto& [name, ok] : checks) {
        if (!ok) {
            return name;
        }
    }
    return "";
}

// A date DD.MM.YYYY at a time of day as local seconds. `present` is false for a
// text that names no date at all (not 10 characters, not three parts).
bool DateSeconds(const std::string& date, const char* timeOfDay, bool& present,
                 std::int64_t& seconds) {
    const std::vector<std::string> parts = fwk::cHelper::GetStringTokens(date, ".");
    present = date.size() == 10 && parts.size() == 3;
    if (!present) {
        return false;
    }
    fwk::sCalendar calendar;
    std::string error;
    if (!IsDigits(parts[0], 2, 2) || !IsDigits(parts[1], 2, 2) || !IsDigits(parts[2], 4, 4) ||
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

std::string RowText(const cSwitchtable::Row& row, const std::string& id) {
    std::string state;
    if (row.state == "discard") {
        state = " -state disc";
    } else if (IsPowerDevice(row.device)) {
        state = " -state on -power " + row.state;
    } else {
        state = " -state " + row.state;
    }
    std::string text = row.minutes + " " + row.hours + " " + row.days + " " + row.months + " " +
                       row.weekday + " " + kToolFolder + "/switchctl -command switch -name " +
                       row.device + " -priority " + row.priority + state;
    if (!row.activationDelay.empty()) {
        text += " -delay " + row.activationDelay;
    }
    if (!row.duration.empty()) {
        text += " -duration " + row.duration;
    }
    return text + " -id " + id + "\n";
}

void AuditRelSwt(const std::string& text) {
    logClient::CreateAuditRecord(journalIO::kLogClassSystem, journalIO::kLevelInfo,
                                 journalIO::kEventRelSwt, text);
}
} // namespace

cSwitchtable::cSwitchtable(fwk::cService* service)
    : fwk::cMessageSink(service, "switchtable"), m_updateTimer(service, false, this),
      m_logTimer(service, false, this), m_crontab(service, this) {
    service->RegisterMessageSink(this);
    fwk::cFile::Delete(Cronfile());
}

cSwitchtable::~cSwitchtable() {
    GetService()->UnRegisterMessageSink(this);
}

void cSwitchtable::SetServiceParts(cRelaisInterlock* interlock, switchServer::cSwitchServer* server,
                                   std::vector<std::string>* blacklist) {
    m_interlock = interlock;
    m_server = server;
    m_blacklist = blacklist;
}

void cSwitchtable::InitMessageMap() {
    AddEntry(kMsgUpdate, &cSwitchtable::OnUpdateCrontab, nullptr);
    AddEntry(kMsgCheckLog, &cSwitchtable::OnCheckCrondLogfile, nullptr);
    AddEntry(kMsgCreated, &cSwitchtable::OnCrontabStarted, nullptr);
    AddEntry(kMsgError, &cSwitchtable::OnCrontabError, nullptr);
    AddEntry(kMsgExit, &cSwitchtable::OnCrontabExit, nullptr);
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
        m_profiles.erase(held);
        FWK_TRACE(kModule, "012", 0, "Deleting Profile id: " + id, "");
    }
    Profile profile;
    profile.id = id;
    profile.validFrom = validFrom;
    profile.validTo = validTo;
    std::string bad = IsProfileId(id) ? "" : "profile id";
    int handlerIndex = 0;
    for (const fwk::s_swt_switchhandler& handler : handlers) {
        ++handlerIndex;
        int actionIndex = 0;
        for (const fwk::s_swt_action& action : handler.actions) {
            ++actionIndex;
            Row row{handler.type.str(),
                    handler.priority.str(),
                    action.type.str(),
                    action.duration.str(),
                    action.activationDelay.str(),
                    action.minutes.str(),
                    action.hours.str(),
                    action.days.str(),
                    action.months.str(),
                    action.weekday.str()};
            const std::string field = BadField(row);
            if (bad.empty() && !field.empty()) {
                bad = "switch-handler " + std::to_string(handlerIndex) + " action " +
                      std::to_string(actionIndex) + " " + field;
            }
            profile.rows.push_back(std::move(row));
        }
    }
    for (const auto& [name, date] :
         {std::make_pair("validFrom", &validFrom), std::make_pair("validTo", &validTo)}) {
        bool present = false;
        std::int64_t seconds = 0;
        if (bad.empty() && !DateSeconds(*date, "00:00:00", present, seconds) && present) {
            bad = name;
        }
    }
    profile.valid = bad.empty();
    if (!profile.valid) {
        FWK_TRACE(kModule, "016", 1, "Profile gets no crontab rows, invalid field: " + bad, "");
    }
    FWK_TRACE(kModule, "014", 0, "Adding Profile id: " + id, "");
    m_profiles.push_back(std::move(profile));
}

void cSwitchtable::DeleteProfile(const std::string& id) {
    auto held = std::find_if(m_profiles.begin(), m_profiles.end(),
                             [&](const Profile& p) { return p.id == id; });
    if (held == m_profiles.end()) {
        FWK_TRACE(kModule, "020", 1, "Profile not found for delete, Profile id: " + id, "");
        return;
    }
    const bool wasActive = held->active;
    if (wasActive) {
        DiscardProfileDevices(*held);
    }
    m_profiles.erase(held);
    Blacklist(id);
    FWK_TRACE(kModule, "020", 0, "Delete Profile id: " + id, "");
    if (wasActive) {
        UpdateCrontab();
    }
}

void cSwitchtable::SystemTimeChanged() {
    FWK_TRACE(kModule, "046", 0, "cSwitchtable::SystemTimeChanged()", "");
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
    return start < now;
}

bool cSwitchtable::CheckValidTo(const std::string& date, std::uint64_t& seconds) {
    seconds = 0;
    bool present = false;
    std::int64_t end = 0;
    if (!DateSeconds(date, "23:59:59", present, end)) {
        return true;
    }
    const std::int64_t now = fwk::sCalendar::FromNow().GetLocalSeconds();
    seconds = Distance(end, now);
    return end > now;
}

void cSwitchtable::Blacklist(const std::string& id) {
    if (m_blacklist == nullptr ||
        std::find(m_blacklist->begin(), m_blacklist->end(), id) != m_blacklist->end()) {
        return;
    }
    auto cleared = std::find(m_blacklist->begin(), m_blacklist->end(), std::string());
    if (cleared != m_blacklist->end()) {
        *cleared = id;
        return;
    }
    m_blacklist->push_back(id);
    if (m_blacklist->size() > kMaxBlacklist) {
        m_blacklist->erase(m_blacklist->begin());
    }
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
    std::uint64_t nextUpdate = 0;
    if (!WriteCronfile(nextUpdate)) {
        FWK_TRACE(kModule, "032", 1, "Error on creating contab file", "");
        return;
    }
    if (nextUpdate > 0) {
        m_updateTimer.StartSec(static_cast<unsigned>(nextUpdate), kMsgUpdate);
    }
    RunCrontab();
}

bool cSwitchtable::WriteCronfile(std::uint64_t& nextUpdate) {
    if (m_blacklist != nullptr) {
        for (const std::string& id : *m_blacklist) {
            std::printf("!!!!!!!! Blacklist: %s\n", id.c_str());
        }
        std::fflush(stdout);
    }
    std::string text = std::string("PATH=") + kToolFolder + "\n";
    if (m_profiles.empty()) {
        FWK_TRACE(kModule, "031", 0, "No Profiles available, clearing crontab...", "");
    } else {
        for (Profile& profile : m_profiles) {
            std::uint64_t seconds = 0;
            if (!CheckValidTo(profile.validTo, seconds)) {
                FWK_TRACE(kModule, "034", 0,
                          "Profile has expired, devices will be discarded, ID: " + profile.id +
                              ", validTo: " + profile.validTo,
                          "");
                if (profile.active) {
                    DiscardProfileDevices(profile);
                    Blacklist(profile.id);
                }
                profile.active = false;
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
                if (proposal == 0 || untilStart < proposal) {
                    proposal = untilStart;
                }
            } else {
                profile.active = true;
                if (m_blacklist != nullptr) {
                    for (std::string& entry : *m_blacklist) {
                        if (entry == profile.id) {
                            FWK_TRACE(kModule, "049", 0, "Reactivating Profile id: " + profile.id,
                                      "");
                            entry.clear();
                        }
                    }
                }
            }
            if (proposal > 0 && (nextUpdate == 0 || proposal < nextUpdate)) {
                nextUpdate = proposal;
            }
            if (profile.active && profile.valid) {
                for (const Row& row : profile.rows) {
                    const std::string line = RowText(row, profile.id);
                    FWK_TRACE(kModule, "033", 0, "New Crontabrow: " + line, "");
                    text += line;
                }
            }
        }
        text += std::string(kEndLine) + "\n";
        nextUpdate = std::min(nextUpdate, kMaxUpdateDelaySec);
    }

    // A fresh file that nobody else can have prepared: no link followed, no reader
    // but the owner.
    const std::string path = Cronfile();
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    const bool ok = ::close(fd) == 0 && written == text.size();
    if (!ok) {
        ::unlink(path.c_str());
        return false;
    }
    if (!m_profiles.empty()) {
        ::unlink(CrondLog().c_str());
        FWK_TRACE(kModule, "036", 0,
                  "Crontab created, next update in s: " + std::to_string(nextUpdate), "");
    }
    return true;
}

void cSwitchtable::RunCrontab() {
    m_crontab.Exec(CrontabProgram(), {Cronfile()}, kMsgCreated, kMsgError, kMsgExit);
}

void cSwitchtable::OnCrontabStarted(fwk::cMsg& /*msg*/) {
    FWK_TRACE(kModule, "040", 0, "Process crontab started...", "");
}

void cSwitchtable::OnCrontabError(fwk::cMsg& msg) {
    FWK_TRACE(kModule, "041", 1, "Error on starting crontab..", msg.GetErrorText());
}

void cSwitchtable::OnCrontabExit(fwk::cMsg& /*msg*/) {
    FWK_TRACE(kModule, "042", 0, "Process crontab exited...", "");
    if (m_updatePending) {
        m_updatePending = false;
        UpdateCrontab();
        return;
    }
    fwk::cFile::Delete(Cronfile());
    m_logTimer.StartSec(kLogCheckAfterRunSec, kMsgCheckLog);
}

void cSwitchtable::DiscardProfileDevices(const Profile& profile) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Row& row : profile.rows) {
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
        entry->setPriority(priority.size() == 1 && priority[0] >= '1' && priority[0] <= '4'
                               ? static_cast<unsigned char>(priority[0] - '0')
                               : 0);
        entry->setRelaisCommand(switchIO::command_discard);
        entry->setDuration("inf");
        entry->setActivationDelay("0s");
        command->AddSwitchCommand(entry);
    }
    if (command->GetSwitchCommandCount() > 0 && m_interlock != nullptr) {
        auto* response = new switchIO::ccRelaisSwitchResponse;
        m_interlock->Switch(command, response);
        FWK_TRACE(kModule, "043", 0, "Discard all devices, response: " + response->ToString(""),
                  "");
        response->Release();
    }
    command->Release();
}

void cSwitchtable::OnCheckCrondLogfile(fwk::cMsg& /*msg*/) {
    CheckCrondLogfile();
}

void cSwitchtable::CheckCrondLogfile() {
    const std::string path = CrondLog();
    FWK_TRACE(kModule, "037", 0, "Check crond logfile: " + path, "");
    // Only a regular file is read: a link or a device planted there is left alone.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            char text[kCrondLogShown];
            const ssize_t got = ::read(fd, text, sizeof text);
            FWK_TRACE(kModule, "038", 1,
                      "Crond Logfile: " +
                          std::string(text, got > 0 ? static_cast<std::size_t>(got) : 0),
                      "");
            AuditRelSwt("Something in crond logfile found");
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
    m_logTimer.StartSec(kLogCheckPeriodSec, kMsgCheckLog);
}

} // namespace switchYard
