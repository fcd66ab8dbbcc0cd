#pragma once

#include "fwk/cScmService.h"
#include "noticeio/IEventServerProtocol.h"
#include "noticeio/cEventServer.h"
#include "noticeio/ccEvent.h"
#include "peers/cStubTable.h"
#include "peers/cUserFile.h"
#include "secureio/IVerifyContextProtocol.h"

#include <deque>
#include <string>

namespace eventd {

// The event service stand-in. Every "eventClient" connection gets a stub of its
// own; an event is accepted only with the security context of a user of the users
// file (property "eventd.users", default "event-users" in system directory 2, read
// at the start), is kept (the latest kEventsKept) and is answered with itself.
class cEventdService : public fwk::cScmService,
                       public eventServer::IEventServerProtocol,
                       public secureIO::IVerifyContextProtocol {
public:
    cEventdService();

    void InitMessageMap() override;

    void OnConnect(eventServer::cEventServer* server) override;
    void OnClose(eventServer::cEventServer* server) override;
    void OnError(eventServer::cEventServer* server, const std::string& text) override;
    void OnEvent(eventServer::cEventServer* server, noticeIO::ccEvent* event) override;
    bool VerifyContext(const std::string& what, secureIO::ccSecurityContext* context,
                       std::string& err) override;

private:
    static constexpr std::size_t kEventsKept = 1000;

    void OnSocketConnect(fwk::cMsg& msg);

    peers::cUserFile m_users;
    peers::cStubTable<eventServer::cEventServer> m_stubs;
    std::deque<noticeIO::ccEvent> m_events;
};

} // namespace eventd
