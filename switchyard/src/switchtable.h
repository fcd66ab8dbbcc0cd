#pragma once

#include "fwk/IGarbageCollectable.h"
#include "fwk/cMessageSink.h"
#include "fwk/cProcess.h"
#include "fwk/cTimer.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace fwk {
class s_list_swt_switchhandler;
} // namespace fwk

namespace switchServer {
class cSwitchServer;
} // namespace switchServer

namespace switchYard {

class cRelaisInterlock;

// Turns switch tables into crontab rows that run switchctl at their times, within
// each table's validity window, and installs them with crontab into the crontab of
// the user running the relay manager. It owns only the lines it wrote there (from its
// mark line to its end line): every other line of that crontab is kept, in its order,
// ahead of them. Its paths are properties: "switchtable.crontab" (the crontab program,
// default "/usr/bin/crontab"), "switchtable.cronfile" (default "/tmp/switchtable.cron"),
// "switchtable.crondlog" (the cron log the check reads, default "/tmp/crond.log") and
// "switchtable.tool-folder" (the folder of switchctl, default "/kvr/omvu").
//
// A row sends what switchctl writes on standard error (a command not delivered, a
// tool that cannot run) to the cron log, so that the log check reports it; and it
// passes on the properties switchctl needs to reach this relay manager.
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
    // The crontab installed, with the scheduler's own lines replaced by `ownLines`;
    // the other lines keep their order, ahead of them.
    static std::string MergeCrontab(const std::string& installed, const std::string& ownLines);

    explicit cSwitchtable(fwk::cService* service);
    ~cSwitchtable() override;

    // The service's parts the scheduler works with; set before the loop runs.
    void SetServiceParts(cRelaisInterlock* interlock, switchServer::cSwitchServer* server,
                         std::vector<std::string>* blacklist);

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

private:
    void OnUpdateCrontab(fwk::cMsg& msg);
    void OnCheckCrondLogfile(fwk::cMsg& msg);
    void OnCrontabStarted(fwk::cMsg& msg);
    void OnCrontabError(fwk::cMsg& msg);
    void OnCrontabExit(fwk::cMsg& msg);
    void OnListingError(fwk::cMsg& msg);
    void OnListingExit(fwk::cMsg& msg);
    // Works the profiles' windows out and writes the scheduler's own lines to the
    // crontab file; false when it cannot be written.
    bool WriteCronfile(std::uint64_t& nextUpdate);
    // Asks crontab for the crontab installed now, to keep its other lines.
    void ListCrontab();
    void EndListing();
    void RunCrontab();
    void Blacklist(const std::string& id);
    // Reports what the cron log holds, then removes it.
    void ReportCrondLog();

    fwk::cTimer m_updateTimer;
    fwk::cTimer m_logTimer;
    fwk::cProcess m_crontab;
    std::list<Profile> m_profiles;
    switchServer::cSwitchServer* m_server = nullptr;
    std::vector<std::string>* m_blacklist = nullptr;
    cRelaisInterlock* m_interlock = nullptr;
    // An update came while crontab was running: it runs again when that run ends.
    bool m_updatePending = false;
    // The scheduler's own lines of the update in progress.
    std::string m_ownLines;
    // What crontab writes while it lists the installed crontab.
    int m_listing = -1;
    int m_listingErrors = -1;
};

} // namespace switchYard
