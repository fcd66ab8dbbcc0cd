/*
 * Connects a service to the service control manager and answers the manager's requests. Init
 * starts the base service and then a cScmLink, whose messages all end in OnScmMessage: a new
 * connection registers the process, and later requests go to the On... methods, whose defaults
 * reply through the Set... methods. Those replies need the link, so they return false before Init
 * and after DeInit.
 */
#include "fwk/cScmService.h"

#include "cServiceCore.h"
#include "fwk/ccScmProcessInfo.h"
#include "fwk/ccScmRunLevel.h"
#include "fwk/cData.h"
#include "fwk/cProcess.h"
#include "fwk/cPropertyList.h"
#include "fwk/cServiceClient.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_data.h"
#include "fwk/s_snoop.h"

#include <unistd.h>

namespace fwk {

// The service's connection to the service control manager.
class cScmLink : public cServiceClient {
public:
    explicit cScmLink(cScmService* service)
        : cServiceClient(service, "scmClient", "127.0.0.1:3500", "SCM::ON-CONNECT", "SCM::ON-CLOSE"),
          m_owner(service) {
        SetSap(fwkProperties().GetStringForKey("scm.sap", "127.0.0.1:3500"));
        // The core recognises a cServiceClient and keeps it apart from the sinks, so the link is
        // not offered messages from the service's own peers.
        service->RegisterMessageSink(this);
    }
    // Returns true even for messages that OnScmMessage ignores.
    bool DispatchMessage(cMsg& msg) override {
        m_owner->OnScmMessage(msg);
        return true;
    }

private:
    cScmService* m_owner;
};

cScmService::cScmService() = default;

cScmService::~cScmService() = default;

bool cScmService::Init(const std::string& name, unsigned short port) {
    // Read before anything else can start a program that would inherit it.
    m_secret = cProcess::TakeSecret();
    if (!cService::Init(name, port)) {
        return false;
    }
    m_link = std::make_unique<cScmLink>(this);
    // Init does not wait for the manager: if it is not up yet, the link keeps trying, and
    // registration follows with SCM::ON-CONNECT.
    m_link->Start();
    return true;
}

void cScmService::DeInit() {
    // The link's destructor still uses the service's reactor and sink list, so it goes before the
    // base shuts down.
    m_link.reset();
    cService::DeInit();
}

// Confirms any level at once as reached.
void cScmService::OnRunLevel(int level, bool /*preStatus*/, const std::string& /*argument*/) {
    SetRunLevel(level, true, "");
}

void cScmService::OnSystemInfoRequest(const s_uuid& tid, const std::string& /*kind*/,
                                      s_map_string_string& info) {
    // An answer says at least that the service runs its loop: the manager waits for
    // every process it asked, and lists each by its entries.
    info.SetAt(std::string("active"), std::string("true"));
    SetSystemInfo(tid, info, "");
}

void cScmService::OnScmMessage(cMsg& msg) {
    if (msg == "SCM::ON-CONNECT") {
        const std::string sap = GetPort() != 0 ? "127.0.0.1:" + std::to_string(GetPort()) : "";
        cMsg registration("SCM::REGISTER-REQ");
        registration.AssignObject(new ccScmProcessInfo(static_cast<int>(::getpid()), GetName(), sap));
        // The manager's own secret for this process proves that it is the one started
        // under this name: a pid anyone can read proves nothing.
        registration.AssignSecurityContext(new s_data(cData(m_secret)));
        m_link->Send(registration);
    } else if (msg == "SCM::REGISTER-RES") {
        OnServiceRegistered();
    } else if (msg == "SCM::RUNLEVEL-REQ") {
        if (auto* level = msg.GetObject<ccScmRunLevel>()) {
            OnRunLevel(level->GetLevel(), level->GetStatus(), level->GetText());
        }
    } else if (msg == "SCM::ALIVE-REQ") {
        OnAliveRequest();
    } else if (msg == "SCM::SYSINFO-REQ") {
        // A request without a kind is passed on with an empty one, and is answered all the same.
        auto* kind = msg.GetObject<s_string>();
        s_map_string_string info;
        OnSystemInfoRequest(msg.GetTid(), kind != nullptr ? kind->str() : "", info);
    } else if (msg == "SCM::SNOOP-START") {
        const int pid = static_cast<int>(::getpid());
        // From here on the messages the core observes, in both directions, are copied to the
        // manager as text. The guard in Observe keeps a notice sent from here from triggering
        // another.
        Core().SetObserver([this, pid](const cMsg& seen, bool outgoing) {
            cMsg notice("SCM::SNOOP-NOTIFY");
            notice.AssignObject(new s_snoop(pid, GetName(), outgoing, seen.ToString("")));
            m_link->Send(notice);
        });
    } else if (msg == "SCM::SNOOP-STOP" || msg == "SCM::ON-CLOSE") {
        // Losing the manager ends the snoop too; after a reconnect it takes a new
        // SCM::SNOOP-START.
        Core().SetObserver(nullptr);
    } else if (msg == "SYSTEM::REBOOT") {
        // The service's own handlers run first, then DispatchToService sets exiting, which ends
        // the message loop.
        DispatchToService(msg);
    }
}

bool cScmService::SetRunLevel(int level, bool success, const std::string& text) {
    if (!m_link) {
        return false;
    }
    cMsg msg("SCM::RUNLEVEL-RES");
    msg.AssignObject(new ccScmRunLevel(level, success, text));
    // Send gives -1 while the link is not connected, so that case also comes out as false.
    return m_link->Send(msg) > 0;
}

bool cScmService::SetServiceAlive() {
    if (!m_link) {
        return false;
    }
    cMsg msg("SCM::ALIVE-RES");
    return m_link->Send(msg) > 0;
}

bool cScmService::SetSystemInfo(const s_uuid& tid, const s_map_string_string& info, const std::string& text) {
    if (!m_link) {
        return false;
    }
    cMsg msg("SCM::SYSINFO-RES");
    // The request's tid goes back unchanged, as it ties the answer to its question.
    msg.SetTid(tid);
    msg.SetErrorText(text);
    msg.AssignObject(new s_map_string_string(info));
    return m_link->Send(msg) > 0;
}

bool cScmService::SetSystemInfoPending(const s_uuid& tid) {
    if (!m_link) {
        return false;
    }
    cMsg msg("SCM::SYSINFO-PENDING");
    msg.SetTid(tid);
    return m_link->Send(msg) > 0;
}

} // namespace fwk
