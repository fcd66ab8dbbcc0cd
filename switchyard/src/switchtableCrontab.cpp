#include "switchtable.h"
#include "switchtableFiles.h"

#include "switchio/SwitchTableRules.h"

#include "fwk/TraceText.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_basic_int.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace switchYard {

using namespace switchtable;

namespace {
// The scheduler's own lines in the crontab: from its mark line to the end line. Only
// the mark tells them from the user's lines, whatever those hold. It names the box by
// the folder of its files, so that the boxes of one user (tests start many) never take
// another's lines for their own; the mark of earlier versions named none, and counts
// as the box's own.
constexpr char kLegacyMarkLine[] =
    "# switchyard: the switch tables' rows; it rewrites these lines up to its end line";
constexpr char kEndLine[] = "############## end of file ###################";

std::string MarkLine() {
    return "# switchyard: the switch tables' rows of the box in " + fwk::ConsoleText(CronFolder()) +
           "; it rewrites these lines up to its end line";
}
// The properties a row passes on to switchctl when they are set here, so that the
// row reaches this relay manager and proves itself with the box's bus key.
constexpr const char* kPassedOn[] = {"switchyard.sap", "bus.key-file"};
// Bounds the crontab read back; a larger one is left as it is.
constexpr off_t kMaxInstalledCrontab = 1 << 20;
// What a failure's reason shows of crontab's own words.
constexpr std::size_t kMaxProgramWords = 200;

constexpr unsigned kLogCheckAfterRunSec = 30;
// A crontab run that has not ended by then is ended, and counts as failed.
constexpr unsigned kRunTimeoutSec = 30;
// A failed install is tried again after 2 s, then after twice the wait before, up to a
// minute: a full disk or a crontab that fails for a while does not keep it busy.
constexpr unsigned kFirstRetrySec = 2;
constexpr unsigned kMaxRetrySec = 60;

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
    // switchctl says on standard error when its command was not carried out: that is
    // appended to the log the check reads, its progress lines and traces go nowhere.
    // dd opens the log without following a link and without waiting for a reader of a
    // pipe; when it cannot, cat takes what switchctl writes, so the row never waits.
    return text + " -trace.levels none 2>&1 >/dev/null | { /bin/dd of=" + ShellWord(CrondLog()) +
           " oflag=append,nofollow,nonblock conv=notrunc status=none 2>/dev/null || /bin/cat "
           ">/dev/null; }\n";
}

// The first line of a program's words, bounded, as it may go into a trace.
std::string FirstLine(const std::string& text) {
    return fwk::ConsoleText(text.substr(0, std::min(text.find('\n'), kMaxProgramWords)));
}

std::string HowEnded(const fwk::s_basic_int<int>* status) {
    if (status == nullptr) {
        return "crontab ended without a status";
    }
    return *status >= 0 ? "crontab exited with " + std::to_string(static_cast<int>(*status))
                        : "crontab was ended by signal " + std::to_string(-*status);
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

std::string cSwitchtable::Block(const std::string& rows) {
    return MarkLine() + "\n" + rows + kEndLine + "\n";
}

std::string cSwitchtable::MergeCrontab(const std::string& installed, const std::string& block) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < installed.size();) {
        std::size_t end = installed.find('\n', at);
        if (end == std::string::npos) {
            end = installed.size();
        }
        lines.push_back(installed.substr(at, end - at));
        at = end + 1;
    }
    const std::string mark = MarkLine();
    std::string others;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == mark || lines[i] == kLegacyMarkLine) {
            // A mark without its end line marks no lines but itself: nothing of the
            // user's is taken for the scheduler's.
            const auto end = std::find(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                       lines.end(), std::string(kEndLine));
            if (end != lines.end()) {
                i = static_cast<std::size_t>(end - lines.begin());
            }
            continue;
        }
        others += lines[i] + "\n";
    }
    return others + block;
}

void cSwitchtable::ListCrontab() {
    if (!CaptureOutput()) {
        Failed("050", "The installed crontab cannot be read: no room for its text");
        return;
    }
    m_crontab.Exec(CrontabProgram(), {"-l"}, "", kMsgListingError, kMsgListingExit);
    m_runTimer.StartSec(kRunTimeoutSec, kMsgRunTimeout);
}

bool cSwitchtable::CaptureOutput() {
    EndRun();
    m_output = ::memfd_create("crontab-out", MFD_CLOEXEC);
    m_errors = ::memfd_create("crontab-err", MFD_CLOEXEC);
    if (m_output < 0 || m_errors < 0) {
        EndRun();
        return false;
    }
    m_crontab.SetOutput(m_output, m_errors);
    return true;
}

void cSwitchtable::EndRun() {
    m_runTimer.Stop();
    for (int* fd : {&m_output, &m_errors}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

void cSwitchtable::OnRunTimeout(fwk::cMsg& /*msg*/) {
    // Its whole process group: what crontab started ends with it. Its end comes as the
    // run's exit, a failure.
    m_crontab.Kill(SIGKILL);
}

void cSwitchtable::OnListingError(fwk::cMsg& msg) {
    EndRun();
    Failed("041", "Error on starting crontab..: " + msg.GetErrorText());
}

void cSwitchtable::OnListingExit(fwk::cMsg& msg) {
    const auto* status = msg.GetObject<fwk::s_basic_int<int>>();
    const std::string listed = ReadAll(m_output, kMaxInstalledCrontab);
    const std::string errors = ReadAll(m_errors, kMaxInstalledCrontab);
    EndRun();
    if (m_updatePending) {
        m_updatePending = false;
        UpdateCrontab();
        return;
    }
    // crontab says so when the user has none; any other failure could hide lines
    // that are not the scheduler's, so nothing is installed over them.
    const bool none = errors.compare(0, 14, "no crontab for") == 0;
    if ((status == nullptr || *status != 0) && !none) {
        Failed("050", "The installed crontab cannot be read, it stays as it is: " +
                          HowEnded(status) + ": " + FirstLine(errors));
        return;
    }
    if (listed.size() >= static_cast<std::size_t>(kMaxInstalledCrontab)) {
        Failed("050", "The installed crontab is too long, it stays as it is");
        return;
    }
    const std::string installed = none ? "" : listed;
    const std::string merged = MergeCrontab(installed, m_ownLines);
    if (merged == installed) {
        // Nothing to change: a time change without tables writes nothing.
        Installed();
        return;
    }
    // Without lines left the user's crontab goes, as it was before the scheduler's.
    m_removing = merged.empty();
    std::string error;
    if (!m_removing && !WriteNewFile(Cronfile(), merged, error)) {
        Failed("032", "Error on creating contab file " + error);
        return;
    }
    if (!CaptureOutput()) {
        Failed("041", "Error on starting crontab..: no room for its text");
        return;
    }
    m_crontab.Exec(CrontabProgram(), {m_removing ? std::string("-r") : Cronfile()}, kMsgCreated,
                   kMsgError, kMsgExit);
    m_runTimer.StartSec(kRunTimeoutSec, kMsgRunTimeout);
}

void cSwitchtable::OnCrontabStarted(fwk::cMsg& /*msg*/) {
    FWK_TRACE(kModule, "040", 0, "Process crontab started...", "");
}

void cSwitchtable::OnCrontabError(fwk::cMsg& msg) {
    EndRun();
    fwk::cFile::Delete(Cronfile());
    Failed("041", "Error on starting crontab..: " + msg.GetErrorText());
}

void cSwitchtable::OnCrontabExit(fwk::cMsg& msg) {
    FWK_TRACE(kModule, "042", 0, "Process crontab exited...", "");
    const auto* status = msg.GetObject<fwk::s_basic_int<int>>();
    const std::string errors = ReadAll(m_errors, kMaxInstalledCrontab);
    EndRun();
    fwk::cFile::Delete(Cronfile());
    const bool installed = (status != nullptr && *status == 0) ||
                           (m_removing && errors.compare(0, 14, "no crontab for") == 0);
    if (m_updatePending) {
        // The update that waited works everything out again, this run's failure too.
        m_updatePending = false;
        UpdateCrontab();
        return;
    }
    if (!installed) {
        Failed("053", "Crontab not installed: " + HowEnded(status) + ": " + FirstLine(errors));
        return;
    }
    Installed();
}

void cSwitchtable::Installed() {
    if (m_failures > 0) {
        FWK_TRACE(kModule, "052", 1,
                  "Crontab installed again after " + std::to_string(m_failures) +
                      " failed attempts, the last: " + m_failure,
                  "");
        m_failures = 0;
        m_failure.clear();
    }
    m_logTimer.StartSec(kLogCheckAfterRunSec, kMsgCheckLog);
}

void cSwitchtable::Failed(const char* id, const std::string& reason) {
    // The try after the wait works everything out again, an update that waited too.
    m_updatePending = false;
    ++m_failures;
    const unsigned wait = std::min(kMaxRetrySec, kFirstRetrySec << std::min(m_failures - 1, 5u));
    // The first failure of a kind reaches the audit; its repeats are counted and named
    // when the install succeeds again.
    FWK_TRACE(kModule, id, reason == m_failure ? 0 : 1,
              reason + "; tried again in " + std::to_string(wait) + " s", "");
    m_failure = reason;
    m_updateTimer.StartSec(
        m_nextUpdate > 0 && m_nextUpdate < wait ? static_cast<unsigned>(m_nextUpdate) : wait,
        kMsgUpdate);
}

} // namespace switchYard
