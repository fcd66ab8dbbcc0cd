#include "switchtable.h"
#include "switchtableFiles.h"

#include "switchio/SwitchTableRules.h"

#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_basic_int.h"

#include <sys/mman.h>
#include <unistd.h>

namespace switchYard {

using namespace switchtable;

namespace {
// Where the scheduler's own lines begin in the crontab; they end with the end line.
constexpr char kMarkLine[] =
    "# switchyard: the switch tables' rows; it rewrites these lines up to its end line";
// The properties a row passes on to switchctl when they are set here, so that the
// row reaches this relay manager.
constexpr const char* kPassedOn[] = {"switchyard.sap"};
// Bounds the crontab read back; a larger one is left as it is.
constexpr off_t kMaxInstalledCrontab = 1 << 20;

constexpr unsigned kLogCheckAfterRunSec = 30;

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
} // namespace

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

} // namespace switchYard
