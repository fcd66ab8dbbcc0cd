#pragma once

#include "fwk/cServiceClient.h"
#include "fwk/s_socket_addr.h"
#include "fwk/s_string.h"
#include "homeio/IHanClientProtocol.h"

#include <string>

namespace homeIO {

// The client of the HAN service: client name "hanClient", access point from the
// property "hanclient.sap" (default "127.0.0.1:3508"). Built on a service that does
// not implement IHanClientProtocol, it stops the process.
class cHanClient : public fwk::cServiceClient {
public:
    explicit cHanClient(fwk::cService* service);
    ~cHanClient() override;

    // True for the protocol words "kmb", "cosem" and "proxy"; otherwise false with
    // "unsupported HAN protocol '<protocol>'". Sends nothing.
    bool ValidateSession(const std::string& id, const std::string& description,
                         const std::string& protocol, bool enable, unsigned short port,
                         const fwk::s_socket_addr& ip4, const std::string& wanId,
                         std::string& error);
    // "HAN::SET-SESSION-REQ" with the profile, unchecked; blocks up to 3000 ms. False
    // with "request timeout", "invalid response object" or the service's reason.
    bool SetSessionSync(const std::string& id, const std::string& description,
                        const std::string& protocol, bool enable, unsigned short port,
                        const fwk::s_socket_addr& ip4, const std::string& wanId,
                        std::string& error);
    // "HAN::REMOVE-SESSION-REQ" with the profile id, as SetSessionSync.
    bool RemoveSessionSync(const std::string& id, std::string& error);
    // "HAN::SESSIONS-HANDED-OVER-REQ", as SetSessionSync: every profile the sender keeps
    // has been set since this connection came up, so the service knows which of its
    // servers are to listen.
    bool SessionsHandedOverSync(std::string& error);
    // "SYSTEM::ONTIMECHANGED" with the time text; not answered.
    void SystemTimeChanged(const fwk::s_string& time);

    void OnConnect() override;
    void OnClose() override;
    bool DispatchMessage(fwk::cMsg& msg) override;

private:
    bool Request(const std::string& action, fwk::ISerialize* payload, std::string& error);

    IHanClientProtocol* m_protocol = nullptr;
};

} // namespace homeIO
