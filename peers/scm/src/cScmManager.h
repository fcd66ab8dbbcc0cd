#pragma once

#include "ScmConfig.h"
#include "fwk/cMessageSink.h"
#include "fwk/cProcess.h"
#include "fwk/cRef.h"
#include "fwk/cService.h"
#include "fwk/cTimer.h"
#include "fwk/s_map_string_string.h"

#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace scm {

class cScmManager;

// The service control manager of the box: starts the configured processes, waits
// for each to register, walks them together through the run levels, serves the
// administration clients and stops everything when it ends. A process that ends on
// its own is reported with how it ended, started again after a back-off and walked
// up to the box's level on its own.
class cScmManager : public fwk::cService {
public:
    explicit cScmManager(const ScmConfig& config);
    ~cScmManager() override;

    void InitMessageMap() override;
    // Starts every configured process.
    void StartAll();
    // Stops the processes in order (BeginStop) and waits for their end; true when none
    // runs any more.
    bool StopAll();
    int CurrentLevel() const { return m_level; }

private:
    struct Managed;
    class cServer;
    class cProcessSink;
    struct Inquiry;

    void OnSignal(fwk::cMsg& msg);
    void OnRegistrationTimeout(fwk::cMsg& msg);
    void OnAliveDue(fwk::cMsg& msg);
    void OnRebootDue(fwk::cMsg& msg);
    void OnStopTimeout(fwk::cMsg& msg);
    void OnRestartDue(fwk::cMsg& msg);
    void OnInquiryTimeout(fwk::cMsg& msg);

    // From services.
    void OnRegister(fwk::cMsg& msg);
    void OnRunLevelConfirmed(fwk::cMsg& msg);
    void OnAlive(fwk::cMsg& msg);
    void OnSystemInfo(fwk::cMsg& msg);
    void OnSnoopNotify(fwk::cMsg& msg);
    void OnServiceClosed(fwk::cChannel* channel);
    // From administration clients.
    void OnListProcesses(fwk::cMsg& msg);
    void OnSnoopRequest(fwk::cMsg& msg);
    void OnReadSystemInfo(fwk::cMsg& msg);
    void OnRebootRequest(fwk::cMsg& msg);
    void OnAdminClosed(fwk::cChannel* channel);
    // Kept until its connection closes: a reboot closes it.
    void RememberAdmin(fwk::cChannel* channel);
    // The box has gone down for a reboot: the administration clients' connections
    // close, as the manager's would with the board, and the processes start again.
    void RestartBox();
    // Takes the box down: the processes one after the other, the last started first, so
    // that each ends while those it uses still serve it (homeward's firewall closes reach
    // the network service). Each is asked to end (for a reboot with "SYSTEM::REBOOT",
    // else SIGTERM) and has a bounded time before it is killed and the next one asked.
    void BeginStop(bool reboot);
    // Asks the next process still running to end; once none is left to ask, a reboot
    // goes on when the box is down.
    void StopNext();
    void RestartWhenDown();

    void Launch(Managed& process);
    void OnProcessExit(Managed& process, int status, const std::string& error);
    void OnLevelTimeout(Managed& process);
    void BeginLevels();
    void BeginLevel(int level);
    void AskLevel(Managed& process, int level);
    // After a process has confirmed (or not) the level it was asked: the next level
    // for a process catching up, else the box's progress.
    void Advance(Managed& process);
    void CheckLevelDone();
    // Says "run level N reached" once every process stands at it; at the end of a walk
    // that left some behind, says which and why.
    void Report(bool walkEnded);
    // Answers with the values gathered and names every process that gave none.
    void AnswerInquiry(Inquiry& inquiry);
    // A process that ended answers no inquiry: those waiting for it are answered once
    // it was the last they waited for.
    void LeftInquiries(const Managed& managed);
    Managed* FindByChannel(const fwk::cChannel* channel);
    bool AllRegistered() const;

    ScmConfig m_config;
    std::vector<std::unique_ptr<Managed>> m_processes;
    std::vector<std::unique_ptr<Inquiry>> m_inquiries;
    std::unique_ptr<cServer> m_server;
    fwk::cTimer m_registrationTimer;
    fwk::cTimer m_aliveTimer;
    fwk::cTimer m_rebootTimer;
    // While the box goes down: the bound on the end of the process asked to end; for a
    // reboot, then the restart.
    fwk::cTimer m_downTimer;
    // While the box goes down: the position of the process asked to end, else -1.
    int m_stopAt = -1;
    bool m_stopForReboot = false;
    // The administration clients that asked something, until their connection closes
    // (at most an access point's peers).
    std::list<fwk::cRef<fwk::cChannel>> m_admins;
    int m_level = 0;
    bool m_levelOk = true;
    bool m_leveling = false;
    bool m_reached = false;
    bool m_rebooting = false;
    bool m_stopping = false;
};

} // namespace scm
