/*
 * Runs the host service inside the test process, between two child processes that play its access
 * service and its relay manager. SetUp publishes the addresses as global properties, starts both
 * children, waits for their ports and only then initialises the host, which is configured through
 * those properties. Tests drive the host with Run, while the children run by themselves and are
 * observed through their output. A derived fixture can exchange the relay manager by overriding
 * RelayManager.
 */
#pragma once

// The host service in this process, with the real access stand-in and the relay
// stub peer on free ports.
#include "cFlowhostService.h"

#include "fwk/cPropertyList.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>
#include <memory>

class HostOperations : public ::testing::Test {
protected:
    void SetUp() override {
        auto& properties = fwk::fwkProperties();
        properties.SetStringForKey("sysk.root", m_root.Path());
        // A short retry interval lets a client whose first connection attempt fails try again well
        // within the tests' timeouts.
        properties.SetStringForKey("bus.reconnect-ms", "50");
        // Nothing is started on this port or on the crypt.sap one, so these two peers stay
        // unreachable for the whole test.
        properties.SetStringForKey("scm.sap", Sap(fwktest::FreePort()));
        properties.SetStringForKey("crypt.sap", Sap(fwktest::FreePort()));
        properties.SetStringForKey("keyward.sap", Sap(m_keywardPort));
        properties.SetStringForKey("switchyard.sap", Sap(m_relayPort));
        m_keyward = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/keyward",
            std::vector<std::string>{"-keyward.sap", Sap(m_keywardPort), "-keyward.db",
                                     m_root.File("access.sqldb"), "-keyward.hash-iterations",
                                     "1000", "-sysk.root", m_root.Path(), "-scm.sap",
                                     properties.GetStringForKey("scm.sap", "")});
        // Kept in a local so that front(), begin() and end() refer to the same vector. The virtual
        // call reaches a derived fixture's override because SetUp runs after construction is
        // complete.
        const std::vector<std::string> relayManager = RelayManager();
        m_relays = std::make_unique<fwktest::ChildProcess>(
            fwktest::BinDir() + "/" + relayManager.front(),
            std::vector<std::string>(relayManager.begin() + 1, relayManager.end()));
        ASSERT_TRUE(fwktest::WaitForPort(m_keywardPort, 10000));
        ASSERT_TRUE(fwktest::WaitForPort(m_relayPort, 10000));
        m_host = std::make_unique<flowhost::cFlowhostService>();
        ASSERT_TRUE(m_host->Init("kmbprocessor", 0));
    }
    // The host is shut down and destroyed first, while both children still run and the properties
    // are still set.
    void TearDown() override {
        m_host->DeInit();
        m_host.reset();
        for (const char* key :
             {"bus.reconnect-ms", "scm.sap", "crypt.sap", "keyward.sap", "switchyard.sap"}) {
            fwk::fwkProperties().RemoveKey(key);
        }
    }
    static std::string Sap(unsigned short port) { return "127.0.0.1:" + std::to_string(port); }
    // The relay manager's program and arguments: the relay stub peer unless a test
    // runs another.
    virtual std::vector<std::string> RelayManager() const {
        return {"switchio_stub_peer", "-switchyard.sap", Sap(m_relayPort)};
    }
    bool Run(const std::function<bool()>& done, int timeoutMs = 10000) {
        return fwktest::RunUntil({m_host.get()}, done, timeoutMs);
    }

    // Members are destroyed in reverse order, so with this one declared first the child processes
    // are gone before their folder is removed.
    fwktest::TempDir m_root;
    unsigned short m_keywardPort = fwktest::FreePort();
    unsigned short m_relayPort = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_keyward;
    std::unique_ptr<fwktest::ChildProcess> m_relays;
    std::unique_ptr<flowhost::cFlowhostService> m_host;
};
