// A relay manager for the bus tests, run as a process of its own: a service holding
// the relay stub, whose server interface fills the answers as PeerAnswers.h says
// and writes one line per call to standard output. It also writes a line for every
// message it receives ("recv ..."), for what reaches its own message map and for
// each channel that closes. A client named "switchTestControl" drives it:
// "SWITCHTEST::CLEANUP-REQ" with an s_string profile id has the stub send its
// clean-up notice and is answered "SWITCHTEST::CLEANUP-RES" with the s_bool result.
#include "PeerAnswers.h"

#include "switchio/ISwitchServerProtocol.h"
#include "switchio/cSwitchServer.h"
#include "switchio/ccRelaisConfigChanged.h"

#include "fwk/cChannel.h"
#include "fwk/cService.h"
#include "fwk/fwk.h"
#include "fwk/s_bool.h"
#include "fwk/s_string.h"
#include "fwk/s_swt_switchhandler.h"

#include <cstdio>
#include <string>

namespace {

void Line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

std::string ClientOf(const fwk::cMsg& msg) {
    return msg.GetChannel() != nullptr ? msg.GetChannel()->GetClientName() : "-";
}

// Sees every message from a peer before the stub does, and takes none.
class cSnoop : public fwk::cMessageSink {
public:
    explicit cSnoop(fwk::cService* service) : cMessageSink(service, "snoop") {
        service->RegisterMessageSink(this);
    }
    ~cSnoop() override { GetService()->UnRegisterMessageSink(this); }
    bool ProcessMsg(fwk::cMsg& msg) override {
        if (msg.GetType().rfind("SOCKET::", 0) != 0) {
            const fwk::ISerialize* payload = msg.GetObject();
            Line("recv " + msg.GetType() + " from " + ClientOf(msg) +
                 " tid=" + (msg.GetTid().IsValid() ? msg.GetTid().ToString("") : "none") +
                 " payload=" + (payload != nullptr ? payload->ToString("") : "none"));
        }
        return false;
    }
};

class cPeerService : public fwk::cService, public switchServer::ISwitchServerProtocol {
public:
    cPeerService() : m_snoop(this), m_server(this) { m_server.SetProtocol(this); }

    void InitMessageMap() override {
        AddEntry("SYSTEM::ONTIMECHANGED", &cPeerService::OnTimeChanged, nullptr);
        AddEntry("SWITCHTEST::CLEANUP-REQ", &cPeerService::OnCleanup, nullptr);
        AddEntry("SOCKET::CONNECT", &cPeerService::OnMsgIgnore, nullptr);
        AddEntry("SOCKET::CLOSE", &cPeerService::OnClosed, nullptr);
        AddEntry("_DEFAULT_", &cPeerService::OnUnhandled, nullptr);
    }

    void OnRelaisSwitchRequest(switchIO::ccRelaisSwitchCommand* request,
                               switchIO::ccRelaisSwitchResponse* response) override {
        Line("OnRelaisSwitchRequest " + request->ToString("SI"));
        switchtest::FillSwitchResponse(*request, *response);
    }
    void OnRelaisSwitchStatusRequest(switchIO::ccRelaisSwitchStatusRequest* request,
                                     switchIO::ccRelaisSwitchStatusResponse* response) override {
        Line("OnRelaisSwitchStatusRequest " + request->ToString("SI"));
        switchtest::FillStatusResponse(*request, *response);
    }
    void OnRelaisConfigChanged(switchIO::ccRelaisConfigChanged* request) override {
        Line("OnRelaisConfigChanged " + request->ToString("SI"));
    }
    void OnRelaisConfigRequest(switchIO::ccRelaisConfigResponse* response) override {
        Line("OnRelaisConfigRequest");
        switchtest::FillConfigResponse(*response);
    }
    void
    OnMagneticSensorStatusRequest(switchIO::ccMagneticSensorStatusResponse* response) override {
        Line("OnMagneticSensorStatusRequest");
        switchtest::FillMagneticSensorResponse(*response);
    }
    void OnRelaisSwitchtableChanged(const std::string& profileId, const std::string& validFrom,
                                    const std::string& validTo,
                                    const fwk::s_list_swt_switchhandler& handlers) override {
        Line("OnRelaisSwitchtableChanged id=" + profileId + " from=" + validFrom +
             " to=" + validTo + " handlers=" + handlers.ToString(""));
    }
    void OnRelaisSwitchtableDeleted(const std::string& profileId) override {
        Line("OnRelaisSwitchtableDeleted id=" + profileId);
    }
    void OnSystemTimeChanged(fwk::cMsg& msg) override {
        Line("OnSystemTimeChanged " + msg.GetType());
    }

private:
    // As the relay manager does it: the time notice reaches the stub through the
    // service's own map.
    void OnTimeChanged(fwk::cMsg& msg) {
        Line("service " + msg.GetType() + " from " + ClientOf(msg));
        m_server.OnSystemTimeChanged(msg);
    }
    void OnCleanup(fwk::cMsg& msg) {
        const auto* profileId = msg.GetObject<fwk::s_string>();
        if (ClientOf(msg) != "switchTestControl" || profileId == nullptr) {
            return;
        }
        fwk::cMsg answer("SWITCHTEST::CLEANUP-RES");
        answer.SetTid(msg.GetTid());
        answer.AssignObject(new fwk::s_bool(m_server.SendCleanupSwtProfileNotify(*profileId)));
        msg.GetChannel()->Send(answer);
    }
    void OnClosed(fwk::cMsg& msg) { Line("closed " + ClientOf(msg)); }
    void OnUnhandled(fwk::cMsg& msg) {
        Line("unhandled " + msg.GetType() + " from " + ClientOf(msg));
    }

    cSnoop m_snoop;
    switchServer::cSwitchServer m_server;
};

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    int result = 1;
    {
        cPeerService service;
        if (service.Init("switchyard", 3521)) {
            Line("ready " + std::to_string(service.GetPort()));
            service.Run();
            service.DeInit();
            result = 0;
        }
    }
    fwk::fwkDeinit(true);
    return result;
}
