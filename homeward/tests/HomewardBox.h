// The whole box as the HAN manager's process tests start it: once per test suite,
// from the box configuration, with a crontab program that records the rows it is given.
#pragma once

#include "fwk/s_socket_addr.h"
#include "peertest/HanBox.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class Homeward : public testing::Test {
protected:
    // The box, started once for every case here (each start makes keys and a CA), with
    // a crontab program that records the switch-table rows it is given; the user has
    // no crontab of its own.
    static void SetUpTestSuite() { StartBox({}); }
    // `more`: further arguments of a process, by its name in the box configuration.
    static void StartBox(std::map<std::string, std::string> more) {
        s_box = std::make_unique<peertest::HanBox>();
        more["switchyard"] += s_box->RecordingCrontab();
        s_ok = s_box->Up(BOX_CONF, more);
    }
    static void TearDownTestSuite() { s_box.reset(); }

    void SetUp() override { ASSERT_TRUE(s_ok) << s_box->Output(); }

    std::string Listen() { return s_box->Listen(); }
    int Curl(const std::string& port, const std::string& client, const std::string& path,
             const std::vector<std::string>& options, std::string& body, bool withDevice = true) {
        return s_box->Curl(port, client, path, options, body, withDevice);
    }
    static std::vector<std::string> Suite(std::vector<std::string> more = {}) {
        return peertest::HanBox::Suite(std::move(more));
    }
    static std::vector<std::string> Post(const std::string& element) {
        return peertest::HanBox::Post(element);
    }
    int PostReached(const std::string& path, const std::string& element, std::string& body) {
        return s_box->PostReached(path, element, body);
    }
    static std::string Text(const std::string& name) { return s_box->Text(name); }
    static unsigned short PortOf(const std::string& sap) {
        fwk::s_socket_addr address;
        address.InitFromString(sap);
        return address.GetPort();
    }

    inline static std::unique_ptr<peertest::HanBox> s_box;
    inline static bool s_ok = false;
};
