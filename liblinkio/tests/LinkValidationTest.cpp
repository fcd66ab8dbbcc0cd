// The checks the network payloads make before a request is sent.
#include "board/board.h"
#include "fwk/cPropertyList.h"
#include "fwktest/TempDir.h"
#include "linkio/ccNetEthernetInterface.h"
#include "linkio/ccNetFirewallPort.h"
#include "linkio/ccNetMobileInterface.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

namespace {

// One row of the ethernet check: errorIn is the text the error string holds before IsValid runs,
// while valid and errorOut are what the call must return and leave in that string.
struct EthernetCase {
    const char* name;
    const char* device;
    const char* errorIn;
    bool valid;
    const char* errorOut;
};

// googletest finds this overload by the argument's type and prints the case name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const EthernetCase& c, std::ostream* out) {
    *out << c.name;
}

const EthernetCase kEthernetCases[] = {
    {"existing_device", "eth0", "", true, ""},
    {"unknown_device", "eth9", "", false, "eth9 does not exists"},
    {"empty_device", "", "", false, " does not exists"},
    // A device name that would leave the board's device folder names no device.
    {"path_outside_the_devices", "../net/eth0", "", false, "../net/eth0 does not exists"},
    // An error text handed in is kept and makes the check fail.
    {"earlier_error_kept", "eth0", "earlier", false, "earlier"},
    {"unknown_device_replaces_earlier_error", "eth9", "earlier", false, "eth9 does not exists"},
};

// Each row runs on a fresh fixture with its own folder, in which eth0 is the one device created.
class EthernetValidation : public testing::TestWithParam<EthernetCase> {
protected:
    void SetUp() override {
        fwk::fwkProperties().SetStringForKey("board.dir", m_dir.Path());
        // The net folder has to exist before the state file goes into it. A failed ASSERT here
        // keeps the test body from running against a board without eth0.
        ASSERT_EQ(::mkdir(m_dir.File("net").c_str(), 0755), 0);
        ASSERT_TRUE(board::WriteStateFile("net/eth0", ""));
    }
    // The property is shared by the whole process, so it is removed after each row. TearDown runs
    // before m_dir is destroyed, so the property does not outlast the folder object.
    void TearDown() override { fwk::fwkProperties().RemoveKey("board.dir"); }
    fwktest::TempDir m_dir;
};

TEST_P(EthernetValidation, AsksTheBoardForTheDeviceOnly) {
    const EthernetCase& c = GetParam();
    linkIO::ccNetEthernetInterface eth;
    eth.SetPhysicalInterface(c.device);
    // Nothing else is checked: an empty mode and zero addresses pass.
    eth.SetIp4(fwk::s_socket_addr("0.0.0.0", 0));
    // IsValid reads and writes its argument, so the row's text is copied into a string first. With
    // eth9 and "earlier" going in, the result is false and "eth9 does not exists" comes out.
    std::string error = c.errorIn;
    EXPECT_EQ(eth.IsValid(error), c.valid);
    EXPECT_EQ(error, c.errorOut);
}

INSTANTIATE_TEST_SUITE_P(Devices, EthernetValidation, testing::ValuesIn(kEthernetCases),
                         [](const testing::TestParamInfo<EthernetCase>& info) {
                             // The returned name becomes the last part of the test name, as in
                             // ".../existing_device", so it must be unique in the table and hold
                             // only letters, digits and underscores.
                             return info.param.name;
                         });

struct FirewallCase {
    const char* name;
    // The rows use both ends of this type's range, 0 and 65535.
    unsigned short port;
    const char* protocol;
};

void PrintTo(const FirewallCase& c, std::ostream* out) {
    *out << c.name;
}

// The network service checks ports and protocol words; the payload passes them all.
const FirewallCase kFirewallCases[] = {
    {"tcp", 3508, "tcp"},
    {"port_zero_no_protocol", 0, ""},
    {"highest_port_udp", 65535, "udp"},
    {"free_text_protocol", 22, "TCP; rm"},
};

class FirewallValidation : public testing::TestWithParam<FirewallCase> {};

TEST_P(FirewallValidation, AcceptsAndClearsTheError) {
    const FirewallCase& c = GetParam();
    linkIO::ccNetFirewallPort port;
    port.SetIpPort(c.port);
    port.SetProtokoll(c.protocol);
    // Starting from a non-empty text shows that IsValid empties the string itself; an untouched
    // string would fail the second check.
    std::string error = "stale";
    EXPECT_TRUE(port.IsValid(error));
    EXPECT_EQ(error, "");
}

INSTANTIATE_TEST_SUITE_P(Ports, FirewallValidation, testing::ValuesIn(kFirewallCases),
                         [](const testing::TestParamInfo<FirewallCase>& info) {
                             return info.param.name;
                         });

TEST(MobileValidation, AcceptsAnyInputAndClearsTheError) {
    linkIO::ccNetMobileInterface mobile;
    std::string error = "stale";
    EXPECT_TRUE(mobile.IsValid(error));
    EXPECT_EQ(error, "");

    // The first call judged a freshly built object; this one repeats the check with an empty mode,
    // a PIN without digits and a negative interval.
    mobile.SetMode("");
    mobile.SetPin("not a pin");
    mobile.SetIcmpInterval(-5);
    EXPECT_TRUE(mobile.IsValid(error));
    EXPECT_EQ(error, "");
}

} // namespace
