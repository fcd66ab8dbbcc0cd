#include "switchio/cSwitchServer.h"

#include "switchio/ISwitchServerProtocol.h"
#include "switchio/ccMagneticSensorStatusResponse.h"
#include "switchio/ccRelaisConfigChanged.h"
#include "switchio/ccRelaisConfigResponse.h"
#include "switchio/ccRelaisSwitchCommand.h"
#include "switchio/ccRelaisSwitchResponse.h"
#include "switchio/ccRelaisSwitchStatusRequest.h"
#include "switchio/ccRelaisSwitchStatusResponse.h"
#include "switchio/ccRelaisSwtChanged.h"

#include "fwk/cChannel.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_string.h"
#include "fwk/s_swt_switchhandler.h"

namespace switchServer {

namespace {
void TraceNoProtocol() {
    FWK_TRACE("SYSK", "160", 1, "ISwitchServerProtocol not implemented", "");
}
} // namespace

cSwitchServer::cSwitchServer(fwk::cService* service)
    : fwk::cMessageSink(service, "rel-server-protocol") {
    service->RegisterMessageSink(this);
}

cSwitchServer::~cSwitchServer() {
    GetService()->UnRegisterMessageSink(this);
}

void cSwitchServer::InitMessageMap() {
    AddEntry(switchIO::kMsgRelSwitchReq, &cSwitchServer::OnRelaisSwitchRequest, nullptr);
    AddEntry(switchIO::kMsgRelSwitchStatusReq, &cSwitchServer::OnRelaisSwitchStatusRequest,
             nullptr);
    AddEntry(switchIO::kMsgRelConfigChanged, &cSwitchServer::OnRelaisConfigChanged, nullptr);
    AddEntry(switchIO::kMsgRelConfigReq, &cSwitchServer::OnRelaisConfigRequest, nullptr);
    AddEntry(switchIO::kMsgMagSensorReq, &cSwitchServer::OnMagneticSensorStatusRequest, nullptr);
    AddEntry(switchIO::kMsgRelSwitchtableChanged, &cSwitchServer::OnRelaisSwitchtableChanged,
             nullptr);
    AddEntry(switchIO::kMsgRelSwitchtableDeleted, &cSwitchServer::OnRelaisSwitchtableDeleted,
             nullptr);
}

bool cSwitchServer::ProcessMsg(fwk::cMsg& msg) {
    if (m_protocol == nullptr) {
        TraceNoProtocol();
        return false;
    }
    if (!AuthorizedChannel(msg, GetChannelType())) {
        return false;
    }
    return ProcessMessageHandlers(msg);
}

bool cSwitchServer::InitWithMessage(fwk::cMsg& msg) {
    m_boundChannel.Set(msg.GetChannel());
    ProcessMsg(msg);
    return true;
}

void cSwitchServer::Answer(const fwk::cMsg& request, const std::string& name,
                           fwk::ISerialize* payload) {
    fwk::cMsg answer(name);
    answer.SetTid(request.GetTid());
    answer.AssignObject(payload);
    if (request.GetChannel() != nullptr) {
        request.GetChannel()->Send(answer);
    }
}

void cSwitchServer::OnRelaisSwitchRequest(fwk::cMsg& msg) {
    auto* request = msg.GetObject<switchIO::ccRelaisSwitchCommand>();
    if (request == nullptr || m_protocol == nullptr) {
        return;
    }
    auto* response = new switchIO::ccRelaisSwitchResponse;
    m_protocol->OnRelaisSwitchRequest(request, response);
    Answer(msg, switchIO::kMsgRelSwitchRes, response);
}

void cSwitchServer::OnRelaisSwitchStatusRequest(fwk::cMsg& msg) {
    auto* request = msg.GetObject<switchIO::ccRelaisSwitchStatusRequest>();
    if (request == nullptr || m_protocol == nullptr) {
        return;
    }
    auto* response = new switchIO::ccRelaisSwitchStatusResponse;
    m_protocol->OnRelaisSwitchStatusRequest(request, response);
    Answer(msg, switchIO::kMsgRelSwitchStatusRes, response);
}

void cSwitchServer::OnRelaisConfigChanged(fwk::cMsg& msg) {
    auto* request = msg.GetObject<switchIO::ccRelaisConfigChanged>();
    if (request != nullptr && m_protocol != nullptr) {
        m_protocol->OnRelaisConfigChanged(request);
    }
}

void cSwitchServer::OnRelaisConfigRequest(fwk::cMsg& msg) {
    if (m_protocol == nullptr) {
        return;
    }
    auto* response = new switchIO::ccRelaisConfigResponse;
    m_protocol->OnRelaisConfigRequest(response);
    Answer(msg, switchIO::kMsgRelConfigRes, response);
}

void cSwitchServer::OnMagneticSensorStatusRequest(fwk::cMsg& msg) {
    if (m_protocol == nullptr) {
        return;
    }
    auto* response = new switchIO::ccMagneticSensorStatusResponse;
    m_protocol->OnMagneticSensorStatusRequest(response);
    Answer(msg, switchIO::kMsgMagSensorRes, response);
}

void cSwitchServer::OnRelaisSwitchtableChanged(fwk::cMsg& msg) {
    m_switchTableChannel.Set(msg.GetChannel());
    const auto* table = msg.GetObject<switchIO::ccRelaisSwtChanged>();
    if (table == nullptr || m_protocol == nullptr) {
        return;
    }
    const std::string profileId = table->GetId();
    const fwk::s_list_swt_switchhandler handlers(table->GetSwitchHandlerList());
    m_protocol->OnRelaisSwitchtableChanged(profileId, table->GetValidFrom(), table->GetValidTo(),
                                           handlers);
}

void cSwitchServer::OnRelaisSwitchtableDeleted(fwk::cMsg& msg) {
    const auto* table = msg.GetObject<switchIO::ccRelaisSwtChanged>();
    if (table != nullptr && m_protocol != nullptr) {
        m_protocol->OnRelaisSwitchtableDeleted(table->GetId());
    }
}

void cSwitchServer::OnSystemTimeChanged(fwk::cMsg& msg) {
    if (m_protocol == nullptr) {
        TraceNoProtocol();
        return;
    }
    m_protocol->OnSystemTimeChanged(msg);
}

bool cSwitchServer::SendCleanupSwtProfileNotify(const std::string& profileId) {
    if (!m_switchTableChannel) {
        return false;
    }
    fwk::cMsg notice(switchIO::kMsgCleanSwtProfileNotify);
    notice.AssignObject(new fwk::s_string(profileId));
    // A channel whose client has gone refuses to send.
    return m_switchTableChannel->Send(notice) >= 0;
}

} // namespace switchServer
