// A small service for the bus tests, run as a process of its own. Its stub serves
// clients named "testClient": "TEST::ECHO-REQ" is answered at once with the
// request's payload, tid and tag; "TEST::SLOW-REQ" after the milliseconds its
// s_uint32 payload gives; "TEST::FORGE-REQ" with a tag it was not sent;
// "TEST::QUIT-REQ" ends the service; "TEST::UNWRITABLE-REQ" is answered with a payload
// that cannot be written. A message that no sink
// takes is answered "TEST::REFUSED-RES" on its channel.
#include "fwk/ISerialize.h"
#include "fwk/cChannel.h"
#include "fwk/cMessageSink.h"
#include "fwk/cService.h"
#include "fwk/cTimer.h"
#include "fwk/fwk.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_list_string.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

class cPeerService;

class cPeerServer : public fwk::cMessageSink {
public:
    explicit cPeerServer(fwk::cService* service) : cMessageSink(service, "peer-server"), m_timer(service, false, this) {
        service->RegisterMessageSink(this);
    }
    ~cPeerServer() override { GetService()->UnRegisterMessageSink(this); }

    void InitMessageMap() override {
        AddEntry("TEST::ECHO-REQ", &cPeerServer::OnEcho, nullptr);
        AddEntry("TEST::SLOW-REQ", &cPeerServer::OnSlow, nullptr);
        AddEntry("TEST::QUIT-REQ", &cPeerServer::OnQuit, nullptr);
        AddEntry("TEST::FORGE-REQ", &cPeerServer::OnForge, nullptr);
        AddEntry("TEST::SLOW-DUE", &cPeerServer::OnSlowDue, nullptr);
        AddEntry("TEST::UNWRITABLE-REQ", &cPeerServer::OnUnwritable, nullptr);
    }
    bool ProcessMsg(fwk::cMsg& msg) override {
        // The timer's own message carries no channel.
        if (msg != "TEST::SLOW-DUE" && !AuthorizedChannel(msg, "testClient")) {
            return false;
        }
        return ProcessMessageHandlers(msg);
    }

private:
    static void Answer(fwk::cMsg& request, const std::string& name) {
        fwk::cMsg answer(name);
        answer.SetTid(request.GetTid());
        answer.SetTag(request.GetTag());
        if (request.GetObject() != nullptr) {
            request.GetObject()->AddRef();
            answer.AssignObject(request.GetObject());
        }
        request.GetChannel()->Send(answer);
    }
    void OnEcho(fwk::cMsg& msg) { Answer(msg, "TEST::ECHO-RES"); }
    void OnSlow(fwk::cMsg& msg) {
        auto* delay = msg.GetObject<fwk::s_basic_int<unsigned int>>();
        m_slow = std::make_unique<fwk::cMsg>(msg);
        m_timer.Start(delay != nullptr ? static_cast<unsigned int>(*delay) : 0, "TEST::SLOW-DUE");
    }
    void OnSlowDue(fwk::cMsg&) {
        if (m_slow) {
            Answer(*m_slow, "TEST::SLOW-RES");
            m_slow.reset();
        }
    }
    void OnQuit(fwk::cMsg&) { GetService()->ExitService(); }
    // A list longer than its 16-bit count can carry refuses to be written.
    void OnUnwritable(fwk::cMsg& msg) {
        auto* list = new fwk::s_list_string;
        list->resize(fwk::s_list_string::MaxElements + 1);
        fwk::cMsg answer("TEST::UNWRITABLE-RES");
        answer.SetTid(msg.GetTid());
        answer.AssignObject(list);
        msg.GetChannel()->Send(answer);
    }
    // Answers with a tag the client never sent.
    void OnForge(fwk::cMsg& msg) {
        fwk::cMsg answer("TEST::FORGE-RES");
        answer.SetTid(msg.GetTid());
        answer.SetTag(reinterpret_cast<fwk::cObject*>(reinterpret_cast<std::uintptr_t>(msg.GetTag()) + 64));
        msg.GetChannel()->Send(answer);
    }

    fwk::cTimer m_timer;
    std::unique_ptr<fwk::cMsg> m_slow;
};

class cPeerService : public fwk::cService {
public:
    cPeerService() : m_server(this) {}
    void InitMessageMap() override {
        AddEntry("_DEFAULT_", &cPeerService::OnUndefined, nullptr);
        AddEntry("SOCKET::CONNECT", &cPeerService::OnMsgIgnore, nullptr);
        AddEntry("SOCKET::CLOSE", &cPeerService::OnMsgIgnore, nullptr);
    }

private:
    void OnUndefined(fwk::cMsg& msg) {
        if (msg.GetChannel() != nullptr) {
            fwk::cMsg refused("TEST::REFUSED-RES");
            refused.SetTid(msg.GetTid());
            msg.GetChannel()->Send(refused);
        }
    }
    cPeerServer m_server;
};

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    cPeerService service;
    if (!service.Init("peer", 0)) {
        return 1;
    }
    std::printf("ready %u\n", service.GetPort());
    std::fflush(stdout);
    service.Run();
    service.DeInit();
    fwk::fwkDeinit(true);
    return 0;
}
