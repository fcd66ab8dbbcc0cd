#pragma once

// What the manager's sources share: the managed processes and the system-information
// inquiries of administration clients, and two helpers.
#include "cScmManager.h"

#include "fwk/cChannel.h"
#include "fwk/cProcess.h"
#include "fwk/cRef.h"
#include "fwk/cTimer.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_uuid.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace scm {

// How long a process may take to register, a level to be confirmed or processes to
// answer: the property `key` when it is above 0, else `defaultMs`.
int WaitMs(const std::string& key, int defaultMs);
// Sends on a channel that may be gone.
void Send(fwk::cChannel* channel, fwk::cMsg& msg);

struct cScmManager::Managed {
    ProcessSpec spec;
    std::unique_ptr<fwk::cProcess> process;
    std::unique_ptr<cProcessSink> sink;
    int pid = 0;
    std::string secret; // handed to this run of the process; its registration shows it
    std::string sap;
    fwk::cRef<fwk::cChannel> channel; // its registration
    fwk::cRef<fwk::cChannel> snooper; // the admin following it
    int confirmed = 0; // the highest level it confirmed or was given up on
    int asked = 0;     // the level it has yet to confirm, or 0
    std::string fault; // why it does not stand soundly at its level
    std::string failure; // the text of the run level it failed, if it did
    bool alive = true;
    std::int64_t startedMs = 0;
    int backOffMs = 0;
    std::int64_t restartDueMs = 0; // when the restart timer, while it runs, starts it
    std::unique_ptr<fwk::cTimer> levelTimer;
    std::unique_ptr<fwk::cTimer> restartTimer;

    bool Running() const { return process && process->IsRunning(); }
};

struct cScmManager::Inquiry {
    fwk::cRef<fwk::cChannel> admin;
    fwk::s_uuid adminTid;
    fwk::s_uuid id = fwk::s_uuid::Create();
    std::map<fwk::s_uuid, std::string> pending; // request tid to process name
    // The processes that could not be asked (no registration) or ended before they
    // answered: the answer names them.
    std::set<std::string> gone;
    fwk::s_map_string_string merged;
    std::unique_ptr<fwk::cTimer> timer;
};

} // namespace scm
