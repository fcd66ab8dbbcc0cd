// Text forms of the network payloads: the short form for "SI", the long form for
// every other word, and the PIN and password never shown.
#include "LinkSamples.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// One payload, the format word passed to ToString and the exact text expected back. As in the byte
// tests, make gives a new object for each run that the test has to Release.
struct TextCase {
    const char* name;
    std::function<fwk::ISerialize*()> make;
    const char* format;
    const char* text;
};

// Lets gtest print the case name when a case fails.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

// The whole text is compared, so labels such as locicalName have to match ToString letter for
// letter. The short form opens with the type name and a colon, the long form with typeinfo= and
// the type name; for the interface status the long form also drops the stats. In the hex case 3508
// is 13 * 256 + 180, which gives 0x0DB4.
const TextCase kTextCases[] = {
    {"ethernet_short", [] { return linktest::FilledEthernet(); }, "SI",
     "ccNetEthernetInterface: locicalName=lan physicalInterface=eth0 mode=static "
     "ip4=192.0.2.10/255.255.255.0 gateway=192.0.2.1 dnsserver1=192.0.2.53 dnsserver2="},
    // The long form writes every address with the empty format, whatever word came in.
    {"ethernet_long_full", [] { return linktest::FilledEthernet(); }, "full",
     "typeinfo=ccNetEthernetInterface locicalName=lan physicalInterface=eth0 mode=static "
     "ip4=192.0.2.10/255.255.255.0 gateway=192.0.2.1 dnsserver1=192.0.2.53 dnsserver2="},
    {"mobile_default_short", [] { return new linkIO::ccNetMobileInterface(); }, "SI",
     "ccNetMobileInterface: locicalName= mode=3G apn= pin= user= password= icmp="},
    {"mobile_short_masks_secrets", [] { return linktest::FilledMobile(); }, "SI",
     "ccNetMobileInterface: locicalName=wwan mode=4G apn=apn.example pin=**** user=box "
     "password=**** icmp=192.0.2.7, 192.0.2.8"},
    {"mobile_long_masks_secrets", [] { return linktest::FilledMobile(); }, "",
     "typeinfo=ccNetMobileInterface locicalName=wwan mode=4G apn=apn.example pin=**** user=box "
     "password=**** icmp=192.0.2.7, 192.0.2.8"},
    {"status_short_shows_stats", [] { return linktest::UpStatus(); }, "SI",
     "ccNetInterfaceStatus: locicalName=wan up=YES ip4=192.0.2.20 stats=rx=10, tx=20"},
    {"status_long_ends_after_address", [] { return linktest::UpStatus(); }, "",
     "typeinfo=ccNetInterfaceStatus locicalName=wan up=YES ip4=192.0.2.20"},
    {"status_default_short", [] { return new linkIO::ccNetInterfaceStatus(); }, "SI",
     "ccNetInterfaceStatus: locicalName= up=NO ip4= stats="},
    {"firewall_short", [] { return linktest::FirewallPort(); }, "SI",
     "ccNetFirewallPort: LogicDev=lan port=3508 Protokoll=tcp"},
    {"firewall_long", [] { return linktest::FirewallPort(); }, "",
     "typeinfo=ccNetFirewallPort LogicDev=lan port=3508 Protokoll=tcp"},
    // The port takes the format word that came in.
    {"firewall_long_hex_port", [] { return linktest::FirewallPort(); }, "hex",
     "typeinfo=ccNetFirewallPort LogicDev=lan port=0x0DB4 Protokoll=tcp"},
};

class LinkTextForm : public testing::TestWithParam<TextCase> {};

TEST_P(LinkTextForm, GivesTheExpectedText) {
    const TextCase& c = GetParam();
    fwk::ISerialize* object = c.make();
    // A mismatch is only recorded here, so the Release below still runs and the object is not left
    // behind.
    EXPECT_EQ(object->ToString(c.format), c.text);
    object->Release();
}

INSTANTIATE_TEST_SUITE_P(Payloads, LinkTextForm, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                             // The case name becomes part of the test name, so gtest allows only
                             // letters, digits and underscores in it and refuses duplicates.
                             return info.param.name;
                         });

} // namespace
