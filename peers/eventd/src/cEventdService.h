#pragma once

#include "fwk/cScmService.h"
#include "noticeio/IEventServerProtocol.h"
#include "noticeio/cEventServer.h"
#include "noticeio/ccEvent.h"
#include "peers/cContextCheck.h"
#include "peers/cStubTable.h"
#include "secureio/IVerifyContextProtocol.h"

#include <deque>
#include <string>

namespace eventd {

// The event service stand-in. Every "eventClient" connection gets a stub of its
// own; an event is accepted only with the security context of a user the crypto
// service knows, is kept (the latest kEventsKept) and is answered with itself.
class cEventdService : public fwk::cScmService,
                       public eventServer::IEventServerProtocol,
                       public secureIO::IVerifyContextProtocol,
                       public peers::cContextCheck {
public:
    cEventdService();

    void InitMessageMap() override;
    void OnRunLevel(int level, bool preStatus, const std::string& argument) override;

    void OnConnect(eventServer::cEventServer* server) override;
    void OnClose(eventServer::cEventServer* server) override;
    void OnError(eventServer::cEventServer* server, const std::string& text) override;
    void OnEvent(eventServer::cEventServer* server, noticeIO::ccEvent* event) override;
    bool VerifyContext(const std::string& what, secureIO::ccSecurityContext* context,
                       std::string& err) override;

private:
    static constexpr std::size_t kEventsKept = 1000;

    void OnSocketConnect(fwk::cMsg& msg);

    peers::cStubTable<eventServer::cEventServer> m_stubs;
    std::deque<noticeIO::ccEvent> m_events;
};

} // namespace eventd
