#pragma once

#include "fwk/IGarbageCollectable.h"
#include "fwk/cMessageSink.h"
#include "fwk/cProcess.h"
#include "fwk/cTimer.h"

#include <sys/types.h>

#include <cstdint>
#include <list>
#include <string>

namespace fwk {
class s_list_swt_switchhandler;
} // namespace fwk

namespace switchServer {
class cSwitchServer;
} // namespace switchServer

namespace switchYard {

class cRelaisInterlock;
class cSwtProfileBlacklist;

// Turns switch tables into crontab rows that run switchctl at their times, within
// each table's validity window, and installs them with crontab into the crontab of
// the user running the relay manager. It owns only the lines it wrote there (from its
// mark line, which names the folder of its crontab file, to its end line), and only
// while it holds tables: every other line of that crontab, another box's too, is kept,
// in its order, ahead of them, and the block sets nothing for them.
// Its paths are properties: "switchtable.crontab" (the crontab program, default
// "/usr/bin/crontab"), "switchtable.cronfile" and "switchtable.crondlog" (the crontab
// file it installs and the log its rows write their errors to, by default
// "switchtable.cron" and "crond.log" in the folder "cron" below sysk.root, which
// must be the box user's alone) and "switchtable.tool-folder" (the folder of
// switchctl, default "/kvr/omvu").
//
// An install that fails (the file cannot be written, crontab cannot run or fails) is
// tried again, at growing intervals, until it succeeds; the first failure of a kind
// and the success after failures are traced at error level, and so reach the audit.
//
// A row sends what switchctl writes on standard error (a command not delivered, a
// tool that cannot run) to the cron log, so that the log check reports it; and it
// passes on the properties switchctl needs to reach this relay manager.
//
// A deleted table, and one that ends while its rows are installed, goes on the
// service's blacklist (cSwtProfileBlacklist), whose commands are dropped: its rows may
// still run until the crontab is rewritten. An update that finds a table within its
// window takes its id off again. The first update comes some seconds after the start,
// with or without tables, so that a block an earlier run left, of tables the box no
// longer holds, is taken out.
//
// Text from the network ends up in a shell command line here: every field of a
// table is checked against the switch-table rules first, and a table with any field
// outside them gets no rows.
class cSwitchtable : public fwk::IGarbageCollectable, public fwk::cMessageSink {
public:
    struct Row {
        std::string device;
        std::string priority;
        std::string state;
        std::string duration;
        std::string activationDelay;
        std::string minutes;
        std::string hours;
        std::string days;
        std::string months;
        std::string weekday;
    };
    struct Profile {
        std::string id;
        std::string validFrom;
        std::string validTo;
        std::list<Row> rows;
        bool active = false;
        bool cleanedUp = false;
        // Every field passed the rules: only then are rows written.
        bool valid = false;
    };

    // A profile as held, not yet active; its rows are checked against the switch-table
    // rules and, when one fails, the reason is given.
    static Profile MakeProfile(const std::string& id, const std::string& validFrom,
                               const std::string& validTo,
                               const fwk::s_list_swt_switchhandler& handlers, std::string& reason);
    // The crontab lines of a valid profile's rows, each ended by LF.
    static std::string RowLines(const Profile& profile);
    // The scheduler's own lines around `rows`: its mark line and its end line.
    static std::string Block(const std::string& rows);
    // The crontab installed, with the scheduler's own lines replaced by `block` (none
    // when it is empty); the other lines keep their order, ahead of them.
    static std::string MergeCrontab(const std::string& installed, const std::string& block);
    // Whether the crontab file and the cron log lie in folders of the box's user that
    // nobody else may write; else the reason. The relay manager does not start else.
    static bool CheckPlaces(std::string& reason);

    explicit cSwitchtable(fwk::cService* service);
    ~cSwitchtable() override;

    // The service's parts the scheduler works with; set before the loop runs.
    void SetServiceParts(cRelaisInterlock* interlock, switchServer::cSwitchServer* server,
                         cSwtProfileBlacklist* blacklist);
    // The relay manager runs (run level 20): the first update comes after the wait for
    // further changes, also when no table comes at all.
    void Start();

    void InitMessageMap() override;
    // Only the scheduler's own timer and process messages: none that came over the bus.
    bool ProcessMsg(fwk::cMsg& msg) override {
        return msg.GetChannel() == nullptr && ProcessMessageHandlers(msg);
    }

    void SetProfile(const std::string& id, const std::string& validFrom, const std::string& validTo,
                    const fwk::s_list_swt_switchhandler& handlers);
    void DeleteProfile(const std::string& id);
    void SystemTimeChanged();
    void UpdateCrontab();
    void CheckCrondLogfile();
    // True once the first day has begun (or there is none); `seconds` is the time
    // since the start, or until it.
    bool CheckValidFrom(const std::string& date, std::uint64_t& seconds);
    // True while the last day is not over (or there is none); `seconds` is the time
    // left, or the time since the end.
    bool CheckValidTo(const std::string& date, std::uint64_t& seconds);
    void DiscardProfileDevices(const Profile& profile);

    const std::list<Profile>& Profiles() const { return m_profiles; }
    // A crontab run is in progress.
    bool Installing() const { return m_crontab.IsRunning(); }

private:
    void OnUpdateCrontab(fwk::cMsg& msg);
    void OnCheckCrondLogfile(fwk::cMsg& msg);
    void OnCrontabStarted(fwk::cMsg& msg);
    void OnCrontabError(fwk::cMsg& msg);
    void OnCrontabExit(fwk::cMsg& msg);
    void OnListingError(fwk::cMsg& msg);
    void OnListingExit(fwk::cMsg& msg);
    void OnRunTimeout(fwk::cMsg& msg);
    // Works the profiles' windows out: the scheduler's own lines, none without tables;
    // `nextUpdate` is when a window starts or ends next, in seconds (0: none).
    std::string WorkOutBlock(std::uint64_t& nextUpdate);
    // Asks crontab for the crontab installed now, to keep its other lines.
    void ListCrontab();
    // The next crontab run writes into memory files the scheduler reads at its end.
    bool CaptureOutput();
    void EndRun();
    // The install failed: it is tried again after a wait that grows with each failure.
    void Failed(const char* id, const std::string& reason);
    void Installed();
    // Takes the cron log aside and reports what it holds, and what rows that still had
    // the log taken last time open wrote to it since.
    void ReportCrondLog();
    void ReportCrondText(const std::string& text);

    fwk::cTimer m_updateTimer;
    fwk::cTimer m_logTimer;
    fwk::cTimer m_runTimer;
    fwk::cProcess m_crontab;
    std::list<Profile> m_profiles;
    switchServer::cSwitchServer* m_server = nullptr;
    cRelaisInterlock* m_interlock = nullptr;
    cSwtProfileBlacklist* m_blacklist = nullptr;
    // An update came while crontab was running: it runs again when that run ends.
    bool m_updatePending = false;
    // The scheduler's own lines of the update in progress.
    std::string m_ownLines;
    std::uint64_t m_nextUpdate = 0;
    // The run in progress removes the crontab: its user had no lines of their own.
    bool m_removing = false;
    // What the crontab run in progress writes.
    int m_output = -1;
    int m_errors = -1;
    // Failed installs since the last one that succeeded, and the reason of the last.
    unsigned m_failures = 0;
    std::string m_failure;
    // The cron log taken at the last check, open to read what rows that had it open
    // wrote after that check had read the first `m_takenRead` bytes; -1 without one.
    int m_takenLog = -1;
    off_t m_takenRead = 0;
};

} // namespace switchYard
