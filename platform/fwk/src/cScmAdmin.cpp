/*
 * Talks to the service control manager on behalf of an administrating service. Requests go out as
 * SCM messages and return as soon as they are sent; the answers arrive later in DispatchMessage,
 * which turns them into calls on the service's IScmAdminProtocol. A true result from a request
 * therefore means sent, not done.
 */
#include "fwk/cScmAdmin.h"

#include "fwk/IScmAdminProtocol.h"
#include "fwk/ccScmProcessInfo.h"
#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_snoop.h"
#include "fwk/s_string.h"

namespace fwk {

// The service is its own listener: the cast gives null when it does not implement
// IScmAdminProtocol, and DispatchMessage then handles nothing.
cScmAdmin::cScmAdmin(cService* service)
    : cServiceClient(service, "scmAdmin", "127.0.0.1:3500", "SCM::ON-CONNECT", "SCM::ON-CLOSE"),
      m_protocol(dynamic_cast<IScmAdminProtocol*>(service)) {
    // An address that SetSap rejects leaves the default passed above in place.
    SetSap(fwkProperties().GetStringForKey("scm.sap", "127.0.0.1:3500"));
    if (service != nullptr) {
        service->RegisterMessageSink(this);
    }
}

cScmAdmin::~cScmAdmin() {
    if (GetService() != nullptr) {
        GetService()->UnRegisterMessageSink(this);
    }
}

bool cScmAdmin::ListProcessesBegin() {
    cMsg msg("SCM::LIST-PROCESSES-REQ");
    msg.SetTid(s_uuid::Create());
    return Send(msg) > 0;
}

bool cScmAdmin::StartSnoop(const std::string& pid, std::string& reason) {
    int number = 0;
    // The pid must parse and be above zero, so "0" is refused here before anything is sent.
    if (!cHelper::StringToNum(pid, number) || number <= 0) {
        reason = "invalid pid " + pid;
        return false;
    }
    cMsg msg("SCM::SNOOP-REQ");
    msg.AssignObject(new s_basic_int<int>(number));
    if (Send(msg) <= 0) {
        reason = "not connected";
        return false;
    }
    return true;
}

bool cScmAdmin::ReadSystemInfo(const std::string& kind, const s_uuid& tid) {
    cMsg msg("SCM::READ-SYSINFO-REQ");
    msg.SetTid(tid);
    msg.AssignObject(new s_string(kind));
    return Send(msg) > 0;
}

bool cScmAdmin::SendReboot(unsigned int delaySeconds) {
    cMsg msg("SCM::REBOOT-REQ");
    msg.AssignObject(new s_basic_int<unsigned int>(delaySeconds));
    return Send(msg) > 0;
}

bool cScmAdmin::DispatchMessage(cMsg& msg) {
    if (m_protocol == nullptr) {
        FWK_TRACE("FWK", "060", 1, "IScmAdminProtocol not implemented", "");
        return false;
    }
    if (msg == "SCM::ON-CONNECT") {
        m_protocol->OnConnect(this);
    } else if (msg == "SCM::ON-CLOSE") {
        m_protocol->OnClose(this);
    } else if (msg == "SCM::LIST-PROCESSES-RES") {
        // Without a list in the answer the listener gets this empty one instead of null; it lives
        // only for the duration of the call.
        s_list_ccScmProcess empty;
        auto* processes = msg.GetObject<s_list_ccScmProcess>();
        m_protocol->OnListProcesses(this, processes != nullptr ? processes : &empty);
    } else if (msg == "SCM::SNOOP-NOTIFY") {
        if (auto* snooped = msg.GetObject<s_snoop>()) {
            m_protocol->OnSnoop(this, snooped);
        }
    } else if (msg == "SCM::SNOOP-REJ" || msg == "SCM::REBOOT-REJ") {
        m_protocol->OnError(this, msg.GetErrorText());
    } else if (msg == "SCM::READ-SYSINFO-RES") {
        // Success and failure share this callback, and the map may be null, so the listener has to
        // check both.
        m_protocol->OnReadSystemInfo(this, msg.GetTid(), msg.IsSuccessMessage(), msg.GetErrorText(),
                                     msg.GetObject<s_map_string_string>());
    } else {
        return false;
    }
    return true;
}

} // namespace fwk
