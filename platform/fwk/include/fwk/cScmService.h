#pragma once

#include "fwk/cService.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_uuid.h"

#include <memory>
#include <string>

namespace fwk {

class cScmLink;

// A service under the service control manager. Init connects it to the manager
// (property "scm.sap", default "127.0.0.1:3500") and registers it with the secret
// the manager handed it at its start (cProcess::TakeSecret); the manager
// then walks it through numbered run levels, each of which the service confirms
// with SetRunLevel, asks whether it is alive and for system information, and may
// send "SYSTEM::REBOOT", which reaches the service's message map and ends its loop.
class cScmService : public cService {
public:
    cScmService();
    ~cScmService() override;

    bool Init(const std::string& name, unsigned short port) override;
    void DeInit() override;

    // The manager acknowledged the registration.
    virtual void OnServiceRegistered() {}
    // The manager asks whether the service is alive; the default answers at once.
    virtual void OnAliveRequest() { SetServiceAlive(); }
    // The manager asks for a run level; `preStatus` tells whether the level before
    // succeeded everywhere. The default confirms at once.
    virtual void OnRunLevel(int level, bool preStatus, const std::string& argument);
    // The manager asks for system information of a kind ("full", "system",
    // "process", "selftest-startup", "selftest-runtime"); the service answers with
    // SetSystemInfo, or not at all. The default answers at once, whatever the kind,
    // with `info` and "active" = "true": a service adds what it knows to `info` and
    // calls it.
    virtual void OnSystemInfoRequest(const s_uuid& tid, const std::string& kind, s_map_string_string& info);
    virtual void OnSystemConfigChanged() {}

    // Confirms a run level to the manager.
    bool SetRunLevel(int level, bool success, const std::string& text);
    bool SetServiceAlive();
    bool SetSystemInfo(const s_uuid& tid, const s_map_string_string& info, const std::string& text);
    bool SetSystemInfoPending(const s_uuid& tid);

    // Framework side.
    void OnScmMessage(cMsg& msg);

private:
    std::unique_ptr<cScmLink> m_link;
    std::string m_secret;
};

} // namespace fwk
