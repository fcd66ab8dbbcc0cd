/*
 * Receives the requests and notices of relay clients, passes them to an ISwitchServerProtocol and
 * sends its answers back. ProcessMsg checks protocol and channel, then the table from
 * InitMessageMap picks a handler; for a request, the handler creates the response, lets the
 * protocol fill it and passes it to Answer. Switch requests take an extra step: their answers are
 * kept in m_served, oldest first, so that a repeated request is answered again without being
 * applied twice. m_servedBytes must change together with m_served. The channel that last sent a
 * switch table is remembered for notices about expired or unwanted profiles.
 */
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
#include "fwk/cClock.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_string.h"
#include "fwk/s_swt_switchhandler.h"

namespace switchServer {

namespace {
void TraceNoProtocol() {
    FWK_TRACE("SYSK", "160", 1, "ISwitchServerProtocol not implemented", "");
}

// A client repeats its request within its own wait (switchctl's is 5 s); a minute
// covers that with room. The answers kept are a few hundred bytes each; the byte
// bound keeps a burst of requests from growing the memory, at the price of
// forgetting the oldest answers early.
constexpr std::int64_t kRepeatWindowMs = 60000;
constexpr std::size_t kServedBytes = 256 * 1024;
// What a kept answer costs beside its bytes.
constexpr std::size_t kServedOverhead = 64;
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

// The channel check comes before the handlers, so a message refused there reaches neither the
// protocol nor the list of kept answers. False means that the message was refused or that the
// message map returned false.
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

// Binds the channel before handling the message, so that the handler already runs with the channel
// set. The result is true even if ProcessMsg refuses the message.
bool cSwitchServer::InitWithMessage(fwk::cMsg& msg) {
    m_boundChannel.Set(msg.GetChannel());
    ProcessMsg(msg);
    return true;
}

// Copies the request's transaction id, by which the client matches the answer, and replies on the
// channel the request came from. The payload belongs to the message from AssignObject on, so it is
// released even when there is no channel to send on.
void cSwitchServer::Answer(const fwk::cMsg& request, const std::string& name,
                           fwk::ISerialize* payload) {
    fwk::cMsg answer(name);
    answer.SetTid(request.GetTid());
    answer.AssignObject(payload);
    if (request.GetChannel() != nullptr) {
        request.GetChannel()->Send(answer);
    }
}

// Applies a switch request once per transaction id. The protocol is called only if no kept answer
// is found; for a repeat, the response is rebuilt from the stored bytes, so the client sees the
// first result and the relays are not switched again.
void cSwitchServer::OnRelaisSwitchRequest(fwk::cMsg& msg) {
    auto* request = msg.GetObject<switchIO::ccRelaisSwitchCommand>();
    if (request == nullptr || m_protocol == nullptr) {
        return;
    }
    auto* response = new switchIO::ccRelaisSwitchResponse;
    // Only a set transaction id names one request; requests without one are all applied.
    const Served* served = msg.GetTid().IsValid() ? FindServed(msg.GetTid()) : nullptr;
    if (served != nullptr) {
        FWK_TRACE("SWITCHIO", "120", 0,
                  "repeated switch request " + msg.GetTid().ToString("") + " answered again", "");
        fwk::cSerializeBuffer bytes(served->answer.data(), served->answer.size());
        response->Deserialize(bytes);
    } else {
        m_protocol->OnRelaisSwitchRequest(request, response);
        if (msg.GetTid().IsValid()) {
            KeepServed(msg.GetTid(), *response);
        }
    }
    Answer(msg, switchIO::kMsgRelSwitchRes, response);
}

// Drops expired answers, then searches the rest. KeepServed appends in the order of a monotonic
// clock, so the expiry loop can stop at the first entry that is young enough. An answer kept at
// 10000 ms is still found at 69999 ms and dropped at 70000 ms. The pointer leads into m_served and
// must not be used after that entry is removed.
const cSwitchServer::Served* cSwitchServer::FindServed(const fwk::s_uuid& tid) {
    const std::int64_t now = fwk::cClock::MonotonicMs();
    while (!m_served.empty() && now - m_served.front().atMs >= kRepeatWindowMs) {
        m_servedBytes -= m_served.front().answer.size() + kServedOverhead;
        m_served.pop_front();
    }
    for (const Served& served : m_served) {
        if (served.tid == tid.Bytes()) {
            return &served;
        }
    }
    return nullptr;
}

// Stores the answer as bytes, because the response object itself is handed to the outgoing message
// and released with it. An answer that cannot be serialized is not kept, so a repeat of its
// request goes to the protocol again.
void cSwitchServer::KeepServed(const fwk::s_uuid& tid, const fwk::ISerialize& answer) {
    fwk::cSerializeBuffer bytes;
    if (!answer.Serialize(bytes)) {
        return;
    }
    Served served{tid.Bytes(), fwk::cClock::MonotonicMs(),
                  std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size())};
    // Must come before the move below, which leaves the size of served.answer unspecified.
    m_servedBytes += served.answer.size() + kServedOverhead;
    m_served.push_back(std::move(served));
    // A 200-byte answer counts as 264, so 992 of them fit into the 262144 bytes and the 993rd
    // pushes out the oldest. A single answer above 262080 bytes is removed again at once, which
    // leaves the list empty and the sum at zero.
    while (m_servedBytes > kServedBytes) {
        m_servedBytes -= m_served.front().answer.size() + kServedOverhead;
        m_served.pop_front();
    }
}

// Status answers are not kept: a repeated request asks the protocol again and gets the state of
// that moment.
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

// The channel is remembered before the payload is checked, so the latest sender becomes the target
// of SendCleanupSwtProfileNotify even if its table could not be read.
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

// Goes only to the client that last sent a switch table. Returns false if there has been none or
// if the send fails, so the caller can tell that the notice did not go out.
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
