#include "switchtable.h"

#include "relaisinterlock.h"

#include "journalio/AuditApi.h"
#include "journalio/AuditVocabulary.h"
#include "switchio/SwitchTableRules.h"
#include "switchio/cSwitchServer.h"
#include "switchio/ccRelaisSwitchResponse.h"

#include "fwk/cFile.h"
#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/sCalendar.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_swt_switchhandler.h"

#include <fcntl.h>
#include <sys/mman.h>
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
constexpr char kMsgListingError[] = "SWITCHYARD::PROCESSERROR_CRONTAB_LIST";
constexpr char kMsgListingExit[] = "SWITCHYARD::PROCESSEXIT_CRONTAB_LIST";
constexpr char kDefaultToolFolder[] = "/kvr/omvu";
constexpr char kEndLine[] = "############## end of file ###################";
// Where the scheduler's own lines begin in the crontab; they end with the end line.
constexpr char kMarkLine[] =
    "# switchyard: the switch tables' rows; it rewrites these lines up to its end line";
// The properties a row passes on to switchctl when they are set here, so that the
// row reaches this relay manager and proves itself with the box's bus key.
constexpr const char* kPassedOn[] = {"switchyard.sap", "bus.key-file"};
// Bounds the crontab read back; a larger one is left as it is.
constexpr off_t kMaxInstalledCrontab = 1 << 20;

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

std::string CrontabProgram() {
    return fwk::fwkProperties().GetStringForKey("switchtable.crontab", "/usr/bin/crontab");
}
std::string Cronfile() {
    return fwk::fwkProperties().GetStringForKey("switchtable.cronfile", "/tmp/switchtable.cron");
}
std::string CrondLog() {
    return fwk::fwkProperties().GetStringForKey("switchtable.crondlog", "/tmp/crond.log");
}
std::string ToolFolder() {
    return fwk::fwkProperties().GetStringForKey("switchtable.tool-folder", kDefaultToolFolder);
}
std::string PathLine(const std::string& folder) {
    return "PATH=" + folder;
}

// A word of a row as the shell reads it: as it is when it holds nothing special, else
// in single quotes; a "%", which cron would make a line end of, is escaped for cron.
std::string ShellWord(const std::string& text) {
    if (!text.empty() &&
        text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                               "/._:@+=,-") == std::string::npos) {
        return text;
    }
    std::string word = "'";
    for (const char c : text) {
        word += c == '\''  ? std::string("'\\''")
                : c == '%' ? std::string("\\%")
                           : std::string(1, c);
    }
    return word + "'";
}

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

std::string RowText(const cSwitchtable::Row& row, const std::string& id) {
    std::string state;
    if (row.state == "discard") {
        state = " -state disc";
    } else if (switchIO::IsPowerStepDevice(row.device)) {
        state = " -state on -power " + row.state;
    } else {
        state = " -state " + row.state;
    }
    std::string text = row.minutes + " " + row.hours + " " + row.days + " " + row.months + " " +
                       row.weekday + " " + ShellWord(ToolFolder() + "/switchctl") +
                       " -command switch -name " + row.device + " -priority " + row.priority +
                       state;
    if (!row.activationDelay.empty()) {
        text += " -delay " + row.activationDelay;
    }
    if (!row.duration.empty()) {
        text += " -duration " + row.duration;
    }
    text += " -id " + id;
    for (const char* key : kPassedOn) {
        const std::string value = fwk::fwkProperties().GetStringForKey(key, "");
        if (!value.empty()) {
            text += std::string(" -") + key + " " + ShellWord(value);
        }
    }
    // switchctl says on standard error when its command was not carried out: that goes
    // to the log the check reads; its progress lines and traces go nowhere.
    return text + " -trace.levels none >/dev/null 2>>" + ShellWord(CrondLog()) + "\n";
}

// Up to `limit` bytes of a file from its start.
std::string ReadAll(int fd, off_t limit) {
    std::string text;
    char chunk[4096];
    while (fd >= 0 && static_cast<off_t>(text.size()) < limit) {
        const std::size_t want =
            std::min<std::size_t>(sizeof chunk, static_cast<std::size_t>(limit) - text.size());
        const ssize_t got = ::pread(fd, chunk, want, static_cast<off_t>(text.size()));
        if (got <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

// A fresh file that nobody else can have prepared: no link followed, no reader but
// the owner. Nothing is left of it when it cannot be written whole.
bool WriteNewFile(const std::string& path, const std::string& text) {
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
    }
    return ok;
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
    EndListing();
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
    AddEntry(kMsgListingError, &cSwitchtable::OnListingError, nullptr);
    AddEntry(kMsgListingExit, &cSwitchtable::OnListingExit, nullptr);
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
    std::string reason;
    Profile profile = MakeProfile(id, validFrom, validTo, handlers, reason);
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
        if (valid && !DateSeconds(*date, "00:00:00", present, seconds) && present) {
            reason = std::string("invalid ") + name + *date;
            valid = false;
        }
    }
    profile.valid = valid;
    return profile;
}

std::string cSwitchtable::RowLines(const Profile& profile) {
    std::string lines;
    if (profile.valid) {
        for (const Row& row : profile.rows) {
            lines += RowText(row, profile.id);
        }
    }
    return lines;
}

std::string cSwitchtable::MergeCrontab(const std::string& installed, const std::string& ownLines) {
    std::string others;
    bool own = false;
    std::size_t at = 0;
    while (at < installed.size()) {
        std::size_t end = installed.find('\n', at);
        if (end == std::string::npos) {
            end = installed.size();
        }
        const std::string line = installed.substr(at, end - at);
        at = end + 1;
        // The lines a scheduler wrote before it marked them began with its path line.
        if (!own && (line == kMarkLine || line == PathLine(kDefaultToolFolder) ||
                     line == PathLine(ToolFolder()))) {
            own = true;
        } else if (own) {
            own = line != kEndLine;
        } else {
            others += line + "\n";
        }
    }
    const std::string endLine = std::string(kEndLine) + "\n";
    const bool ended =
        ownLines.size() >= endLine.size() &&
        ownLines.compare(ownLines.size() - endLine.size(), endLine.size(), endLine) == 0;
    return others + kMarkLine + "\n" + ownLines + (ended ? "" : endLine);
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
    ListCrontab();
}

bool cSwitchtable::WriteCronfile(std::uint64_t& nextUpdate) {
    if (m_blacklist != nullptr) {
        for (const std::string& id : *m_blacklist) {
            FWK_TRACE(kModule, "047", 0, "Blacklist: " + id, "");
        }
    }
    std::string text = PathLine(ToolFolder()) + "\n";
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
            if (profile.active) {
                const std::string rows = RowLines(profile);
                for (std::size_t at = 0; at < rows.size();) {
                    const std::size_t end = rows.find('\n', at) + 1;
                    FWK_TRACE(kModule, "033", 0, "New Crontabrow: " + rows.substr(at, end - at),
                              "");
                    at = end;
                }
                text += rows;
            }
        }
        text += std::string(kEndLine) + "\n";
        nextUpdate = std::min(nextUpdate, kMaxUpdateDelaySec);
    }

    if (!WriteNewFile(Cronfile(), text)) {
        return false;
    }
    m_ownLines = text;
    if (!m_profiles.empty()) {
        // A row that failed since the last check is reported before the log goes.
        ReportCrondLog();
        FWK_TRACE(kModule, "036", 0,
                  "Crontab created, next update in s: " + std::to_string(nextUpdate), "");
    }
    return true;
}

void cSwitchtable::ListCrontab() {
    EndListing();
    m_listing = ::memfd_create("crontab-l", MFD_CLOEXEC);
    m_listingErrors = ::memfd_create("crontab-l-errors", MFD_CLOEXEC);
    if (m_listing < 0 || m_listingErrors < 0) {
        FWK_TRACE(kModule, "050", 1, "The installed crontab cannot be read, it stays as it is", "");
        EndListing();
        return;
    }
    m_crontab.SetOutput(m_listing, m_listingErrors);
    m_crontab.Exec(CrontabProgram(), {"-l"}, "", kMsgListingError, kMsgListingExit);
}

void cSwitchtable::EndListing() {
    for (int* fd : {&m_listing, &m_listingErrors}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

void cSwitchtable::OnListingError(fwk::cMsg& msg) {
    FWK_TRACE(kModule, "041", 1, "Error on starting crontab..", msg.GetErrorText());
    EndListing();
}

void cSwitchtable::OnListingExit(fwk::cMsg& msg) {
    const auto* status = msg.GetObject<fwk::s_basic_int<int>>();
    const std::string listed = ReadAll(m_listing, kMaxInstalledCrontab);
    const std::string errors = ReadAll(m_listingErrors, kMaxInstalledCrontab);
    EndListing();
    if (m_updatePending) {
        m_updatePending = false;
        UpdateCrontab();
        return;
    }
    // crontab says so when the user has none; any other failure could hide lines
    // that are not the scheduler's, so nothing is installed over them.
    const bool none = errors.compare(0, 14, "no crontab for") == 0;
    if ((status == nullptr || *status != 0) && !none) {
        FWK_TRACE(kModule, "050", 1,
                  "The installed crontab cannot be read, it stays as it is: " + errors, "");
        return;
    }
    if (listed.size() >= static_cast<std::size_t>(kMaxInstalledCrontab)) {
        FWK_TRACE(kModule, "050", 1, "The installed crontab is too long, it stays as it is", "");
        return;
    }
    if (!WriteNewFile(Cronfile(), MergeCrontab(none ? "" : listed, m_ownLines))) {
        FWK_TRACE(kModule, "032", 1, "Error on creating contab file", "");
        return;
    }
    RunCrontab();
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
    FWK_TRACE(kModule, "037", 0, "Check crond logfile: " + CrondLog(), "");
    ReportCrondLog();
    m_logTimer.StartSec(kLogCheckPeriodSec, kMsgCheckLog);
}

void cSwitchtable::ReportCrondLog() {
    const std::string path = CrondLog();
    // Only a regular file is read: a link or a device planted there is left alone.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat status {};
    const bool found = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
    if (found) {
        FWK_TRACE(kModule, "038", 1, "Crond Logfile: " + ReadAll(fd, kCrondLogShown), "");
        AuditRelSwt("Something in crond logfile found");
        ::unlink(path.c_str());
    }
    ::close(fd);
}

} // namespace switchYard
