#pragma once

// A temporary box for the relay tests: system folders, the board, the boot id, the test
// clock.
#include "switchio/RelayClock.h"
#include "switchio/RelayStatus.h"
#include "switchio/ccRelaisSwitchCommand.h"
#include "switchio/ccRelaisSwitchResponse.h"

#include "board/board.h"
#include "fwk/cClock.h"
#include "fwk/cPropertyList.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace switchyardtest {

class BoxFolders {
public:
    static constexpr long long kStartMs = 1767225600000LL; // 2026-01-01T00:00:00Z
    BoxFolders() {
        fwk::fwkProperties().SetStringForKey("sysk.root", m_dir.Path());
        fwk::fwkProperties().SetStringForKey("board.dir", m_dir.File("board"));
        fwk::fwkProperties().SetStringForKey("switchio.boot-id-file", m_dir.File("boot_id"));
        Boot("boot-1");
        fwk::cClock::Set(kStartMs);
    }
    ~BoxFolders() {
        fwk::cClock::Release();
        fwk::fwkProperties().RemoveKey("sysk.root");
        fwk::fwkProperties().RemoveKey("board.dir");
        fwk::fwkProperties().RemoveKey("switchio.boot-id-file");
        switchIO::ReadBootIdAgain();
    }
    const fwktest::TempDir& Dir() const { return m_dir; }
    // The box boots again: the status files are of an earlier boot from now on.
    void Boot(const std::string& id) const {
        std::ofstream(m_dir.File("boot_id")) << id << "\n";
        switchIO::ReadBootIdAgain();
    }

private:
    fwktest::TempDir m_dir;
};

// "1", "0" or "-" (never driven) for each of the four relay outputs.
inline std::string Outputs() {
    std::string outputs;
    for (int relay = board::relay_s1; relay <= board::relay_w2; ++relay) {
        std::string text;
        outputs +=
            board::ReadStateFile(board::_RelaisNameStrings[relay], text) ? text.substr(0, 1) : "-";
    }
    return outputs;
}

struct Command {
    Command(board::_RelaisNameEnum name_, switchIO::RelaisCommandEnum command_,
            unsigned char priority_ = 1, std::string duration_ = "inf", std::string delay_ = "",
            unsigned power_ = 0, std::string profileId_ = "")
        : name(name_), command(command_), priority(priority_), duration(std::move(duration_)),
          delay(std::move(delay_)), power(power_), profileId(std::move(profileId_)) {}

    board::_RelaisNameEnum name;
    switchIO::RelaisCommandEnum command;
    unsigned char priority;
    std::string duration;
    std::string delay;
    unsigned power;
    std::string profileId;
};

// A request of the given commands; the caller releases it.
inline switchIO::ccRelaisSwitchCommand* Request(const std::vector<Command>& commands) {
    auto* request = new switchIO::ccRelaisSwitchCommand;
    for (const Command& c : commands) {
        auto* entry = new switchIO::ccRelaisSwitchCommand::SwitchCommand;
        entry->setRelaisName(c.name);
        entry->setRelaisCommand(c.command);
        entry->setPriority(c.priority);
        entry->setDuration(c.duration);
        entry->setActivationDelay(c.delay);
        entry->setPowerPercent(c.power);
        entry->setSwtProfileId(c.profileId);
        request->AddSwitchCommand(entry);
    }
    return request;
}

// The activation and end time of the first state a relay status holds, active or
// delayed, as its text form shows them; {-1, -1} when it holds none.
inline std::pair<long long, long long> StateTimes(const switchIO::RelayStatus& status) {
    static const std::regex kTimes("endTime=(\\S+) activationTime=(\\S+)");
    const std::string text = status.ToString("SI");
    const std::string states = text.substr(text.find(" Active Switch States: "));
    std::smatch match;
    if (!std::regex_search(states, match, kTimes)) {
        return {-1, -1};
    }
    bool ok = false;
    const long long end = fwk::cTime::CreateFromISO8601String(match[1], ok).ToMilliSeconds();
    return {fwk::cTime::CreateFromISO8601String(match[2], ok).ToMilliSeconds(), end};
}

// "name command result reason" of each answer entry.
inline std::vector<std::string> Entries(const switchIO::ccRelaisSwitchResponse& answer) {
    std::vector<std::string> entries;
    for (auto it = answer.GetSwitchResponseListIterator(); it != answer.GetSwitchResponseListEnd();
         ++it) {
        entries.push_back((*it)->getRelaisName() + " " + (*it)->getRelaisCommand() + " " +
                          (*it)->getSwitchResult() + " " + (*it)->getSwitchRejectReason());
    }
    return entries;
}

} // namespace switchyardtest
