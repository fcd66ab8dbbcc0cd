// The HAN manager's own logic with mocks in place of its bus clients, the service
// control manager and the audit log: the service on the test's clock, and the HAN
// profiles the tests give it. Servers listen on loopback ports.
#pragma once

#include "cHomewardService.h"
#include "mocks/MockHomewardClients.h"

#include "fwk/cClock.h"
#include "fwk/cMsg.h"
#include "fwk/cPropertyList.h"
#include "fwk/s_socket_addr.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "homeio/ccHanProfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

// Sets a profile as the processor's host does.
inline bool SetProfile(cHomewardService& service, homeIO::ccHanProfile profile,
                       std::string& error) {
    return service.SetSession(nullptr, fwk::s_uuid(), &profile, error);
}

class HomewardService : public testing::Test {
protected:
    void SetUp() override {
        fwk::cClock::Set(1767225600000LL);
        fwk::fwkProperties().SetStringForKey("board.dir", m_dir.Path());
        fwk::fwkProperties().SetStringForKey("sysk.root", m_dir.Path());
        // No network service unless a test says so: no firewall request waits for an answer.
        ON_CALL(m_clients, OpenFirewallAsync).WillByDefault(testing::Return(false));
        ON_CALL(m_clients, CloseFirewallAsync).WillByDefault(testing::Return(false));
        m_service = std::make_unique<cHomewardService>(&m_clients);
    }
    void TearDown() override {
        Exit(); // frees what the profiles made
        m_service.reset();
        fwk::fwkProperties().RemoveKey("board.dir");
        fwk::fwkProperties().RemoveKey("sysk.root");
        fwk::fwkProperties().RemoveKey("homeward.allow-plain-tcp");
        fwk::cClock::Release();
    }

    void Exit() {
        fwk::cMsg exit("SYSTEM::SIGNAL-INT");
        m_service->DispatchToService(exit);
    }
    // A client's first connection (or a later one, as the mock says).
    void Connected(IHomewardClients::Client client) {
        switch (client) {
        case IHomewardClients::Client::Crypt:
            m_service->OnConnect(static_cast<cryptClient::cCryptClient*>(nullptr));
            break;
        case IHomewardClients::Client::Log:
            m_service->OnConnect(static_cast<logClient::cLogClient*>(nullptr));
            break;
        case IHomewardClients::Client::Link:
            m_service->OnConnect(static_cast<linkClient::cLinkClient*>(nullptr));
            break;
        case IHomewardClients::Client::Kmb:
            m_service->OnKmbClientConnected(nullptr);
            break;
        }
    }
    bool SetSession(const homeIO::ccHanProfile& profile, std::string& error) {
        return SetProfile(*m_service, profile, error);
    }
    bool Remove(const std::string& id, std::string& error) {
        return m_service->RemoveSession(nullptr, fwk::s_uuid(), id, error);
    }
    // The processor's host has set every profile it keeps.
    void HandedOver() { m_service->OnSessionsHandedOver(nullptr); }
    std::string Led3() {
        std::string state;
        std::ifstream(m_dir.File("led3")) >> state;
        return state;
    }

    fwktest::TempDir m_dir;
    testing::NiceMock<MockHomewardClients> m_clients;
    std::unique_ptr<cHomewardService> m_service;
};

inline homeIO::ccHanProfile Profile(const std::string& id, unsigned short port,
                                    const fwk::s_socket_addr& remote = fwk::s_socket_addr(),
                                    const std::string& description = "") {
    homeIO::ccHanProfile profile;
    profile.SetId(id);
    profile.SetEnable(true);
    profile.SetPort(port);
    profile.SetIp4Address(remote);
    profile.SetDescription(description);
    return profile;
}

inline fwk::s_socket_addr Nowhere() {
    return fwk::s_socket_addr("127.0.0.1", fwktest::FreePort());
}

inline homeIO::ccHanProfile Disabled(const std::string& id, unsigned short port) {
    homeIO::ccHanProfile profile = Profile(id, port);
    profile.SetEnable(false);
    return profile;
}
