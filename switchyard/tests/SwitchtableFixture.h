#pragma once

// The switch-table scheduler on the test clock, with a crontab program that is a script
// keeping the installed crontab in the test's folder: tables made of actions, and the
// scheduler's loop turned until its crontab runs have ended.
#include "RelayTestSupport.h"
#include "relaisinterlock.h"
#include "switchtable.h"
#include "switchtableBlacklist.h"

#include "fwk/TraceText.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cService.h"
#include "fwk/sCalendar.h"
#include "fwk/s_swt_switchhandler.h"
#include "fwktest/Loopback.h"
#include "fwktest/TraceCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace switchtabletest {

using switchYard::cSwitchtable;
using switchYard::cSwtProfileBlacklist;

// The mark of the crontab lines of a box whose crontab file is in `folder`.
inline std::string MarkOf(const std::string& folder) {
    return "# switchyard: the switch tables' rows of the box in " + folder +
           "; it rewrites these lines up to its end line\n";
}
inline const std::string kEnd = "############## end of file ###################\n";

struct Action {
    std::string type = "on";
    std::string duration = "2h";
    std::string delay;
    std::string minutes = "30";
    std::string hours = "6";
    std::string days = "*";
    std::string months = "*";
    std::string weekday = "1-5";
};

inline fwk::s_swt_switchhandler Handler(const std::string& device, const std::string& priority,
                                        const std::vector<Action>& actions) {
    fwk::s_swt_switchhandler handler;
    handler.type = device;
    handler.priority = priority;
    for (const Action& a : actions) {
        fwk::s_swt_action action;
        action.type = a.type;
        action.duration = a.duration;
        action.activationDelay = a.delay;
        action.minutes = a.minutes;
        action.hours = a.hours;
        action.days = a.days;
        action.months = a.months;
        action.weekday = a.weekday;
        handler.actions.push_back(action);
    }
    return handler;
}

inline fwk::s_list_swt_switchhandler
Handlers(const std::vector<fwk::s_swt_switchhandler>& handlers) {
    fwk::s_list_swt_switchhandler list;
    for (const auto& handler : handlers) {
        list.push_back(handler);
    }
    return list;
}

class Switchtable : public testing::Test {
public:
    std::string File(const std::string& name) const { return m_box.Dir().File(name); }
    // The mark of this box's lines in the crontab.
    std::string Mark() const { return MarkOf(File("cron")); }
    // A trace as the trace output shows it: its text, then its detail escaped.
    static std::string Shown(const fwk::cTraceEntry& entry) {
        return entry.text + (entry.detail.empty() ? "" : " " + fwk::ConsoleText(entry.detail));
    }

protected:
    void SetUp() override {
        ASSERT_EQ(::mkdir(File("cron").c_str(), 0700), 0);
        // crontab as the system's: it lists, installs and removes the user's crontab, here
        // the file "installed"; "fail" and "fail-list" make it fail like a full disk.
        const std::string installed = File("installed");
        std::ofstream(File("crontab"))
            << "#!/bin/sh\nt='" << installed << "'\ncase \"$1\" in\n"
            << "-l) [ -e '" << File("fail-list") << "' ] && { echo 'crontab: cannot read' >&2; "
            << "exit 1; }\n"
            << "    [ -e \"$t\" ] || { echo 'no crontab for tester' >&2; exit 1; }\n"
            << "    exec cat \"$t\" ;;\n"
            << "-r) rm \"$t\" 2>/dev/null || { echo 'no crontab for tester' >&2; exit 1; } ;;\n"
            << "*) [ -e '" << File("fail") << "' ] && { echo 'crontab: disk full' >&2; exit 1; }\n"
            << "   stat -c %a \"$1\" > '" << File("given") << "'\n"
            << "   cp \"$1\" \"$t\" && echo >> '" << File("runs") << "' ;;\nesac\n";
        ASSERT_EQ(::chmod(File("crontab").c_str(), 0755), 0);
        fwk::fwkProperties().SetStringForKey("switchtable.crontab", File("crontab"));
        m_interlock.Startup();
        Create();
    }
    void TearDown() override {
        m_table->Release();
        for (const char* key : {"switchtable.crontab", "switchtable.tool-folder"}) {
            fwk::fwkProperties().RemoveKey(key);
        }
    }
    // The scheduler as the relay manager makes it at its start: with the blacklist its
    // file holds.
    void Create() {
        m_blacklist = cSwtProfileBlacklist();
        m_blacklist.Load(BlacklistFile());
        m_table = new cSwitchtable(&m_service);
        m_table->SetServiceParts(&m_interlock, nullptr, &m_blacklist);
    }
    // The relay manager started again: what the scheduler held in memory is gone.
    void Restart() {
        Settle();
        m_table->Release();
        Create();
    }
    std::string BlacklistFile() const { return File("cron/switchtable.blacklist"); }
    // Whether the relay manager drops a command that names this table.
    bool Dropped(const std::string& id) const { return m_blacklist.Contains(id); }
    // Turns the loop until every crontab run the scheduler started has ended.
    void Settle() {
        for (;;) {
            while (m_service.RunOnce(0)) {
            }
            if (!m_table->Installing()) {
                return;
            }
            ASSERT_TRUE(fwktest::RunUntil(
                {&m_service}, [&] { return !m_table->Installing(); }, 10000));
        }
    }
    void Advance(long long ms) {
        fwk::cClock::Advance(ms);
        Settle();
    }
    void Update() {
        m_table->UpdateCrontab();
        Settle();
    }
    // The crontab installed now, or "(none)".
    std::string Installed() const {
        fwk::cData data;
        return fwk::cFile::ReadAll(File("installed"), data) ? data.ToByteString() : "(none)";
    }
    // How many crontabs were installed so far.
    std::size_t Installs() const {
        fwk::cData data;
        return fwk::cFile::ReadAll(File("runs"), data) ? data.Size() : 0;
    }
    // The end of every row: switchctl's errors go to the cron log.
    std::string Tail() const {
        return " -trace.levels none 2>&1 >/dev/null | { /bin/dd of=" + File("cron/crond.log") +
               " oflag=append,nofollow,nonblock conv=notrunc status=none 2>/dev/null || /bin/cat "
               ">/dev/null; }\n";
    }
    // The local date `days` from now as DD.MM.YYYY.
    static std::string Day(int days) {
        const long long now = fwk::cClock::NowMs();
        fwk::cClock::Set(now + days * 86400000LL);
        const std::string local = fwk::sCalendar::FromNow().LocalString(false);
        fwk::cClock::Set(now);
        return local.substr(8, 2) + "." + local.substr(5, 2) + "." + local.substr(0, 4);
    }
    // Seconds from now to the end of today (local).
    static long long SecondsToEndOfDay() {
        const std::string local = fwk::sCalendar::FromNow().LocalString(false);
        const int h = std::stoi(local.substr(11, 2)), m = std::stoi(local.substr(14, 2)),
                  s = std::stoi(local.substr(17, 2));
        return 86399 - (h * 3600 + m * 60 + s);
    }
    // What a crontab row would have done: a command of the table for the relay.
    void SwitchAsCronWould(board::_RelaisNameEnum relay, const std::string& id,
                           unsigned char priority = 2) {
        auto* request = switchyardtest::Request(
            {switchyardtest::Command(relay, switchIO::command_on, priority, "inf", "", 0, id)});
        switchIO::ccRelaisSwitchResponse answer;
        m_interlock.Switch(request, &answer);
        request->Release();
    }
    // The priority of the relay's ruling active state, or -1 without one.
    int RulingPriority(board::_RelaisNameEnum relay) {
        const switchIO::RelaySwitchState* state =
            m_interlock.Control(relay)->GetStatus().GetActualActiveState();
        return state != nullptr ? state->GetPriority() : -1;
    }
    // How many traces of the scheduler with this id and level show `text`.
    static int Traced(const fwktest::TraceCapture& traces, const std::string& id,
                      const std::string& text, int level = -1) {
        int found = 0;
        for (const fwk::cTraceEntry& entry : traces.Entries()) {
            if (entry.module == "SWITCHTABLE" && entry.id == id &&
                (level < 0 || entry.level == level) &&
                Shown(entry).find(text) != std::string::npos) {
                ++found;
            }
        }
        return found;
    }

    switchyardtest::BoxFolders m_box;
    fwk::cService m_service;
    switchYard::cRelaisInterlock m_interlock;
    cSwtProfileBlacklist m_blacklist;
    cSwitchtable* m_table = nullptr;
};

inline Action With(std::string type, std::string duration, std::string delay) {
    Action action;
    action.type = std::move(type);
    action.duration = std::move(duration);
    action.delay = std::move(delay);
    return action;
}

} // namespace switchtabletest
