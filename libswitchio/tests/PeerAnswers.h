/*
 * Builds predictable contents for four kinds of relay answer. Switch and status answers follow the
 * request entry by entry in its order, while configuration and magnetic sensor answers are fixed.
 * Each filler changes a response passed in by the caller and keeps no state of its own.
 */
#pragma once

// How the test relay manager fills its answers, shared with the tests so that they
// know what must arrive.
#include "switchio/RelayMgrConfig.h"
#include "switchio/ccMagneticSensorStatusResponse.h"
#include "switchio/ccRelaisConfigResponse.h"
#include "switchio/ccRelaisSwitchCommand.h"
#include "switchio/ccRelaisSwitchResponse.h"
#include "switchio/ccRelaisSwitchStatusRequest.h"
#include "switchio/ccRelaisSwitchStatusResponse.h"

namespace switchtest {

// The four switching relays with the given start-up delay range.
inline switchIO::RelayMgrConfig FourRelayConfig(int startupDelaySeconds) {
    switchIO::RelayMgrConfig config;
    config.SetStartupSwitchDelayRandomRangeSeconds(startupDelaySeconds);
    config.SetUseStartupSwitchDelay(true);
    for (board::_RelaisNameEnum name :
         {board::relay_s1, board::relay_s2, board::relay_w1, board::relay_w2}) {
        switchIO::RelayConfig relay;
        // The name is set inside the relay as well as used as the key, because copying a manager
        // configuration files each entry under the relay's own name.
        relay.SetRelayName(name);
        relay.SetDefaultStartupSwitchState(switchIO::command_off);
        config.SetRelayConfig(name, relay);
    }
    return config;
}

// One accepted entry per command.
inline void FillSwitchResponse(const switchIO::ccRelaisSwitchCommand& request,
                               switchIO::ccRelaisSwitchResponse& response) {
    for (auto it = request.GetSwitchCommandListIterator(); it != request.GetSwitchCommandListEnd();
         ++it) {
        // The response is handed the pointer, so each command needs its own heap entry, and
        // nothing is deleted here.
        auto* entry = new switchIO::ccRelaisSwitchResponse::SwitchResponse;
        entry->setRelaisName(board::RelaisNameText((*it)->getRelaisName()));
        entry->setRelaisCommand(switchIO::RelaisCommandText((*it)->getRelaisCommand()));
        entry->setPriority((*it)->getPriority());
        entry->setDuration((*it)->getDuration());
        // The result text is the same for every command, whatever relay or state it names.
        entry->setSwitchResult(switchIO::_SwitchResultStrings[1]);
        response.AddSwitchResponse(entry);
    }
}

// One status, switched off, per relay asked for.
inline void FillStatusResponse(const switchIO::ccRelaisSwitchStatusRequest& request,
                               switchIO::ccRelaisSwitchStatusResponse& response) {
    for (int i = 0; i < request.getRelaisNameCount(); ++i) {
        // A relay named twice in the request is added twice.
        switchIO::RelayStatus status(request.getRelaisName(i));
        response.AddRelayStatus(status);
    }
}

inline void FillConfigResponse(switchIO::ccRelaisConfigResponse& response) {
    // A test gets the expected value by calling FourRelayConfig with the same 42.
    response.SetRelayMgrConfig(FourRelayConfig(42));
}

inline void FillMagneticSensorResponse(switchIO::ccMagneticSensorStatusResponse& response) {
    response.SetFuseTripped(true);
}

} // namespace switchtest
