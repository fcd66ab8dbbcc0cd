#include "cScmManager.h"

#include "Console.h"
#include "ScmManaged.h"

#include "fwk/TraceText.h"
#include "fwk/cBusKey.h"
#include "fwk/cClock.h"
#include "fwk/ccScmProcessInfo.h"
#include "fwk/ccScmRunLevel.h"
#include "fwk/cChannel.h"
#include "fwk/cHelper.h"
#include "fwk/cRef.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_data.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>

namespace scm {

int WaitMs(const std::string& key, int defaultMs) {
    const int value = fwk::fwkProperties().GetArgInt32ForKey(key, defaultMs);
    return value > 0 ? value : defaultMs;
}

void Send(fwk::cChannel* channel, fwk::cMsg& msg) {
    if (channel != nullptr) {
        channel->Send(msg);
    }
}

namespace {
// A process that ends is started again after a pause that doubles from the first to
// the longest while it keeps ending within its first minute, so a process that cannot
// run costs the box little and one that ran for long comes back at once.
constexpr int kFirstBackOffMs = 1000;
constexpr char kNotRegistered[] = "did not register";

std::string FailedLevel(int level, const std::string& why) {
    return "failed run level " + std::to_string(level) + ": " + why;
}
constexpr int kLongestBackOffMs = 30000;
constexpr std::int64_t kSettledMs = 60000;
// How long a process has to end when the box goes down, before it is killed and the next
// one is asked: the manager's one kill-after bound, for its own end and for a reboot.
constexpr unsigned kStopMs = 5000;

// How a process ended, from its exit status as fwk::cProcess reports it.
std::string HowEnded(int status) {
    return status >= 0 ? "exit code " + std::to_string(status) : "killed by signal " + std::to_string(-status);
}
} // namespace

void Console(const std::string& text) {
    // A line may carry a service's own words (why it failed a run level).
    std::printf("scm: %s\n", fwk::ConsoleText(text).c_str());
    std::fflush(stdout);
}

// Receives a started program's end and the timers of one process.
class cScmManager::cProcessSink : public fwk::cMessageSink {
public:
    cProcessSink(cScmManager* manager, Managed* process)
        : cMessageSink(manager, "scm-process"), m_manager(manager), m_process(process) {}
    bool ProcessMsg(fwk::cMsg& msg) override {
        if (msg == "SCM::PROCESS-EXIT" || msg == "SCM::PROCESS-ERROR") {
            auto* status = msg.GetObject<fwk::s_basic_int<int>>();
            m_manager->OnProcessExit(*m_process, status != nullptr ? static_cast<int>(*status) : -1,
                                     msg.GetErrorText());
        } else if (msg == "SCM::LEVEL-TIMEOUT") {
            m_manager->OnLevelTimeout(*m_process);
        } else if (msg == "SCM::RESTART-PROCESS") {
            m_manager->Launch(*m_process);
        }
        return true;
    }

private:
    cScmManager* m_manager;
    Managed* m_process;
};

// The manager's access point: services ("scmClient") and administration clients
// ("scmAdmin").
class cScmManager::cServer : public fwk::cMessageSink {
public:
    explicit cServer(cScmManager* manager) : cMessageSink(manager, "scm-server"), m_manager(manager) {
        manager->RegisterMessageSink(this);
    }
    ~cServer() override { GetService()->UnRegisterMessageSink(this); }

    bool ProcessMsg(fwk::cMsg& msg) override {
        const bool service = AuthorizedChannel(msg, "scmClient");
        if (!service && !AuthorizedChannel(msg, "scmAdmin")) {
            return false;
        }
        if (msg == "SOCKET::CLOSE") {
            service ? m_manager->OnServiceClosed(msg.GetChannel()) : m_manager->OnAdminClosed(msg.GetChannel());
            return true;
        }
        if (service) {
            if (msg == "SCM::REGISTER-REQ") {
                m_manager->OnRegister(msg);
            } else if (msg == "SCM::RUNLEVEL-RES") {
                m_manager->OnRunLevelConfirmed(msg);
            } else if (msg == "SCM::ALIVE-RES") {
                m_manager->OnAlive(msg);
            } else if (msg == "SCM::SYSINFO-RES") {
                m_manager->OnSystemInfo(msg);
            } else if (msg == "SCM::SNOOP-NOTIFY") {
                m_manager->OnSnoopNotify(msg);
            }
            return true;
        }
        m_manager->RememberAdmin(msg.GetChannel());
        if (msg == "SCM::LIST-PROCESSES-REQ") {
            m_manager->OnListProcesses(msg);
        } else if (msg == "SCM::SNOOP-REQ") {
            m_manager->OnSnoopRequest(msg);
        } else if (msg == "SCM::READ-SYSINFO-REQ") {
            m_manager->OnReadSystemInfo(msg);
        } else if (msg == "SCM::REBOOT-REQ") {
            m_manager->OnRebootRequest(msg);
        }
        return true;
    }

private:
    cScmManager* m_manager;
};

cScmManager::cScmManager(const ScmConfig& config)
    : m_config(config), m_server(new cServer(this)), m_registrationTimer(this, false), m_aliveTimer(this, true),
      m_rebootTimer(this, false), m_downTimer(this, false) {}

cScmManager::~cScmManager() {
    m_inquiries.clear();
    m_processes.clear();
}

void cScmManager::InitMessageMap() {
    AddEntry("_DEFAULT_", &cScmManager::OnMsgIgnore, nullptr);
    AddEntry("SYSTEM::SIGNAL-INT", &cScmManager::OnSignal, nullptr);
    AddEntry("SCM::REGISTRATION-TIMEOUT", &cScmManager::OnRegistrationTimeout, nullptr);
    AddEntry("SCM::ALIVE-DUE", &cScmManager::OnAliveDue, nullptr);
    AddEntry("SCM::REBOOT-DUE", &cScmManager::OnRebootDue, nullptr);
    AddEntry("SCM::STOP-TIMEOUT", &cScmManager::OnStopTimeout, nullptr);
    AddEntry("SCM::RESTART-DUE", &cScmManager::OnRestartDue, nullptr);
    AddEntry("SCM::INQUIRY-TIMEOUT", &cScmManager::OnInquiryTimeout, nullptr);
}

void cScmManager::StartAll() {
    m_level = 0;
    m_levelOk = true;
    m_leveling = false;
    m_reached = false;
    m_processes.clear();
    for (const ProcessSpec& spec : m_config.processes) {
        auto managed = std::make_unique<Managed>();
        managed->spec = spec;
        managed->sink = std::make_unique<cProcessSink>(this, managed.get());
        managed->process = std::make_unique<fwk::cProcess>(this, managed->sink.get());
        // Each process leads a process group of its own: Ctrl-C in the box's terminal
        // signals the manager's group, so it reaches the manager alone, which stops the
        // processes in their order.
        managed->process->SetOwnGroup(true);
        managed->levelTimer = std::make_unique<fwk::cTimer>(this, false, managed->sink.get());
        managed->restartTimer = std::make_unique<fwk::cTimer>(this, false, managed->sink.get());
        m_processes.push_back(std::move(managed));
    }
    for (auto& managed : m_processes) {
        Launch(*managed);
    }
    m_registrationTimer.Start(static_cast<unsigned>(WaitMs("scm.register-ms", 10000)), "SCM::REGISTRATION-TIMEOUT");
    const int aliveSeconds = fwk::fwkProperties().GetArgInt32ForKey("scm.alive-s", 60);
    m_aliveTimer.StartSec(static_cast<unsigned>(aliveSeconds > 0 ? aliveSeconds : 60), "SCM::ALIVE-DUE");
    if (m_processes.empty()) {
        BeginLevels();
    }
}

void cScmManager::Launch(Managed& managed) {
    managed.channel.Reset();
    managed.confirmed = 0;
    managed.asked = 0;
    managed.fault.clear();
    managed.alive = true;
    managed.startedMs = fwk::cClock::MonotonicMs();
    managed.secret = fwk::cBusKey::Nonce().ToByteString();
    managed.process->Exec(managed.spec.program, managed.spec.arguments, "", "SCM::PROCESS-ERROR",
                          "SCM::PROCESS-EXIT", managed.secret);
    managed.pid = managed.process->GetPid();
    if (managed.pid > 0) {
        FWK_TRACE("SCM", "001", 0, "started " + managed.spec.name + " pid=" + std::to_string(managed.pid),
                  managed.spec.program);
    }
    // A process started again while the box stands has its own registration deadline,
    // so that its catch-up ends in a line either way.
    if (m_level > 0) {
        managed.levelTimer->Start(static_cast<unsigned>(WaitMs("scm.register-ms", 10000)), "SCM::LEVEL-TIMEOUT");
    }
}

bool cScmManager::StopAll() {
    m_stopping = true;
    BeginStop(false);
    // Each process's turn is bounded (kStopMs); a process killed at its turn's end is
    // reaped at once, waited for with the same bound all the same.
    while (m_stopAt >= 0) {
        RunOnce(50);
    }
    auto anyRunning = [this] {
        return std::any_of(m_processes.begin(), m_processes.end(), [](const auto& p) { return p->Running(); });
    };
    const std::int64_t start = fwk::cClock::SystemMonotonicMs();
    while (anyRunning() && fwk::cClock::SystemMonotonicMs() - start < kStopMs) {
        RunOnce(50);
    }
    m_stopping = false;
    return !anyRunning();
}

void cScmManager::BeginStop(bool reboot) {
    m_leveling = false;
    m_registrationTimer.Stop();
    for (auto& managed : m_processes) {
        managed->levelTimer->Stop();
        managed->restartTimer->Stop();
    }
    m_stopForReboot = reboot;
    m_stopAt = static_cast<int>(m_processes.size());
    StopNext();
}

void cScmManager::StopNext() {
    m_downTimer.Stop();
    while (--m_stopAt >= 0) {
        Managed& managed = *m_processes[static_cast<std::size_t>(m_stopAt)];
        if (!managed.Running()) {
            continue;
        }
        if (m_stopForReboot && managed.channel) {
            fwk::cMsg reboot("SYSTEM::REBOOT");
            Send(managed.channel.Get(), reboot);
        } else {
            managed.process->Kill(SIGTERM);
        }
        m_downTimer.Start(kStopMs, "SCM::STOP-TIMEOUT");
        return;
    }
    RestartWhenDown();
}

void cScmManager::OnStopTimeout(fwk::cMsg& /*msg*/) {
    if (m_stopAt < 0) {
        return;
    }
    Managed& managed = *m_processes[static_cast<std::size_t>(m_stopAt)];
    if (managed.Running()) {
        FWK_TRACE("SCM", "011", 1, managed.spec.name + " did not end: killed", "");
        managed.process->Kill(SIGKILL);
    }
    StopNext();
}

void cScmManager::RestartWhenDown() {
    if (!m_stopping && m_rebooting && m_stopAt < 0 &&
        std::none_of(m_processes.begin(), m_processes.end(),
                     [](const auto& p) { return p->Running(); })) {
        FWK_TRACE("SCM", "012", 0, "restarting the box", "");
        // Not from inside the exit handling of a process that the restart replaces.
        m_downTimer.Start(0, "SCM::RESTART-DUE");
    }
}

void cScmManager::OnSignal(fwk::cMsg& /*msg*/) {
    // The loop ends and the processes are stopped in order (StopAll); one that ends
    // meanwhile ends with the box and is not started again.
    m_stopping = true;
    FWK_TRACE("SCM", "002", 0, "stopping the box", "");
}

cScmManager::Managed* cScmManager::FindByChannel(const fwk::cChannel* channel) {
    for (auto& managed : m_processes) {
        if (managed->channel.Get() == channel && channel != nullptr) {
            return managed.get();
        }
    }
    return nullptr;
}

bool cScmManager::AllRegistered() const {
    return std::all_of(m_processes.begin(), m_processes.end(),
                       [](const auto& p) { return p->channel || !p->Running(); });
}

void cScmManager::OnRegister(fwk::cMsg& msg) {
    auto* info = msg.GetObject<fwk::ccScmProcessInfo>();
    if (info == nullptr) {
        return;
    }
    // A registration counts only from the process the manager started under that
    // name, shown by the secret handed to that process alone; anything else on the
    // bus cannot take a process's place, whatever pid it names.
    auto* secret = msg.GetSecurityContext<fwk::s_data>();
    auto it = std::find_if(m_processes.begin(), m_processes.end(), [info, secret](const auto& p) {
        return p->spec.name == info->GetName() && p->pid == info->GetPid() && p->Running() &&
               secret != nullptr && fwk::cBusKey::Same(secret->GetData(), fwk::cData(p->secret));
    });
    if (it == m_processes.end()) {
        FWK_TRACE("SCM", "003", 1, "registration refused: " + info->ToString(""), "");
        msg.GetChannel()->Close();
        return;
    }
    Managed& managed = **it;
    managed.levelTimer->Stop();
    if (managed.fault == kNotRegistered) {
        managed.fault.clear(); // late, but here: its walk begins
    }
    managed.channel.Set(msg.GetChannel());
    managed.sap = info->GetSap();
    fwk::cMsg answer("SCM::REGISTER-RES");
    answer.SetTid(msg.GetTid());
    Send(msg.GetChannel(), answer);
    FWK_TRACE("SCM", "004", 0, "registered " + info->ToString(""), "");
    if (m_level > 0) {
        // The box has begun its walk without this process (a restart or a late or
        // renewed registration): it catches up alone from where it stands.
        Advance(managed);
    } else if (AllRegistered()) {
        BeginLevels();
    }
}

void cScmManager::OnRegistrationTimeout(fwk::cMsg& /*msg*/) {
    if (m_level > 0) {
        return;
    }
    for (const auto& managed : m_processes) {
        if (!managed->channel) {
            FWK_TRACE("SCM", "005", 1, managed->spec.name + " did not register", "");
        }
    }
    BeginLevels();
}

void cScmManager::BeginLevels() {
    m_registrationTimer.Stop();
    m_leveling = true;
    BeginLevel(1);
}

void cScmManager::BeginLevel(int level) {
    m_level = level;
    for (auto& managed : m_processes) {
        if (managed->channel && managed->confirmed == level - 1 && managed->asked == 0) {
            AskLevel(*managed, level);
        }
    }
    CheckLevelDone();
}

void cScmManager::AskLevel(Managed& managed, int level) {
    managed.asked = level;
    fwk::cMsg request("SCM::RUNLEVEL-REQ");
    request.AssignObject(new fwk::ccScmRunLevel(level, m_levelOk, ""));
    Send(managed.channel.Get(), request);
    managed.levelTimer->Start(static_cast<unsigned>(WaitMs("scm.level-ms", 10000)), "SCM::LEVEL-TIMEOUT");
}

void cScmManager::OnRunLevelConfirmed(fwk::cMsg& msg) {
    Managed* managed = FindByChannel(msg.GetChannel());
    auto* level = msg.GetObject<fwk::ccScmRunLevel>();
    if (managed == nullptr || level == nullptr) {
        return;
    }
    if (level->GetLevel() != managed->asked) {
        // A process that failed the level it stands at may confirm it again once it
        // can, and one that confirmed it may fail it when what the level stands for
        // goes: the box's line follows. Anything else is late or repeated.
        const bool standing = managed->asked == 0 && level->GetLevel() == managed->confirmed;
        if (standing && level->GetStatus() &&
            managed->fault == FailedLevel(managed->confirmed, managed->failure)) {
            managed->fault.clear();
            FWK_TRACE("SCM", "016", 0, managed->spec.name + " confirmed run level " +
                                           std::to_string(managed->confirmed) + " again", "");
            Advance(*managed);
        } else if (standing && !level->GetStatus() && managed->fault.empty()) {
            managed->failure = level->GetText();
            managed->fault = FailedLevel(managed->confirmed, managed->failure);
            m_reached = false;
            FWK_TRACE("SCM", "006", 1, managed->spec.name + " " + managed->fault, "");
            Advance(*managed);
        }
        return;
    }
    managed->levelTimer->Stop();
    managed->confirmed = managed->asked;
    managed->asked = 0;
    if (!level->GetStatus()) {
        m_levelOk = false;
        managed->failure = level->GetText();
        managed->fault = FailedLevel(managed->confirmed, managed->failure);
        FWK_TRACE("SCM", "006", 1, managed->spec.name + " " + managed->fault, "");
    }
    Advance(*managed);
}

void cScmManager::OnLevelTimeout(Managed& managed) {
    if (managed.asked == 0) {
        if (!managed.channel && managed.Running() && m_level > 0) {
            managed.fault = kNotRegistered;
            FWK_TRACE("SCM", "005", 1, managed.spec.name + " " + managed.fault, "");
            Report(true);
        }
        return;
    }
    managed.fault = "did not confirm run level " + std::to_string(managed.asked);
    FWK_TRACE("SCM", "008", 1, managed.spec.name + " " + managed.fault, "");
    // The walk goes on without waiting for it.
    managed.confirmed = managed.asked;
    managed.asked = 0;
    m_levelOk = false;
    Advance(managed);
}

void cScmManager::Advance(Managed& managed) {
    if (managed.channel && managed.confirmed < m_level) {
        AskLevel(managed, managed.confirmed + 1);
    } else if (m_leveling) {
        CheckLevelDone();
    } else {
        // A process walked alone (after a restart) has ended its walk once it stands at
        // the box's level, confirmed or not: that ends in a line either way.
        Report(managed.channel && managed.confirmed >= m_level);
    }
}

void cScmManager::CheckLevelDone() {
    const bool done = std::all_of(m_processes.begin(), m_processes.end(),
                                  [this](const auto& p) { return !p->channel || p->confirmed >= m_level; });
    if (!done || !m_leveling) {
        return;
    }
    if (m_level < m_config.runLevels) {
        BeginLevel(m_level + 1);
        return;
    }
    m_leveling = false;
    Report(true);
}

void cScmManager::Report(bool walkEnded) {
    std::string behind;
    for (const auto& managed : m_processes) {
        const std::string why = !managed->Running()                 ? "not running"
                                : !managed->channel                 ? "not registered"
                                : !managed->fault.empty()           ? managed->fault
                                : managed->confirmed < m_level      ? "at run level " + std::to_string(managed->confirmed)
                                                                    : "";
        if (!why.empty()) {
            behind += (behind.empty() ? "" : ", ") + managed->spec.name + " " + why;
        }
    }
    const std::string level = "run level " + std::to_string(m_level);
    if (behind.empty() && !m_reached) {
        m_reached = true;
        FWK_TRACE("SCM", "007", 0, level + " reached", "");
        Console(level + " reached");
    } else if (!behind.empty() && walkEnded) {
        FWK_TRACE("SCM", "014", 1, level + " not reached", behind);
        Console(level + " not reached: " + behind);
    }
}

void cScmManager::OnAliveDue(fwk::cMsg& /*msg*/) {
    fwk::cMsg request("SCM::ALIVE-REQ");
    for (auto& managed : m_processes) {
        if (!managed->channel) {
            continue;
        }
        if (!managed->alive) {
            FWK_TRACE("SCM", "009", 1, managed->spec.name + " did not answer the last alive request", "");
        }
        managed->alive = false;
        Send(managed->channel.Get(), request);
    }
}

void cScmManager::OnAlive(fwk::cMsg& msg) {
    if (Managed* managed = FindByChannel(msg.GetChannel())) {
        managed->alive = true;
    }
}

void cScmManager::OnServiceClosed(fwk::cChannel* channel) {
    if (Managed* managed = FindByChannel(channel)) {
        managed->channel.Reset();
        managed->levelTimer->Stop();
        managed->asked = 0;
        if (m_leveling) {
            CheckLevelDone();
        }
    }
}

void cScmManager::OnProcessExit(Managed& process, int status, const std::string& error) {
    process.channel.Reset();
    process.levelTimer->Stop();
    process.asked = 0;
    const std::string how = error.empty() ? HowEnded(status) : error;
    if (!m_stopping && !m_rebooting) {
        // Nobody asked it to end: say how it did and start it again.
        const bool settled = fwk::cClock::MonotonicMs() - process.startedMs >= kSettledMs;
        process.backOffMs = settled || process.backOffMs == 0 ? kFirstBackOffMs
                                                              : std::min(2 * process.backOffMs, kLongestBackOffMs);
        m_reached = false;
        const std::string text = process.spec.name + " ended (" + how + "), starting it again in " +
                                 std::to_string(process.backOffMs) + " ms";
        FWK_TRACE("SCM", "010", 1, text, "");
        Console(text);
        process.restartTimer->Start(static_cast<unsigned>(process.backOffMs), "SCM::RESTART-PROCESS");
        process.restartDueMs = fwk::cClock::MonotonicMs() + process.backOffMs;
    } else {
        FWK_TRACE("SCM", "015", 0, process.spec.name + " ended (" + how + ")", "");
    }
    // After its restart is due, which the answer names.
    LeftInquiries(process);
    if (m_stopAt >= 0 && m_processes[static_cast<std::size_t>(m_stopAt)].get() == &process) {
        StopNext(); // its turn is over
    } else if (m_leveling) {
        CheckLevelDone();
    } else {
        RestartWhenDown(); // one killed at the end of its turn
    }
}

} // namespace scm
