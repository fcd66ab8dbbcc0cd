// The operator tools against the whole box as scripts/run-box.sh starts it: one table of
// command lines with the exit code, standard output and standard error each gives,
// also when the relay manager takes a command but a relay's output fails or its
// status cannot be saved, when a service is not reached or refuses a tool whose bus key
// is not the box's, when a tool has no bus key it can read, and when boardctl cannot
// write to the board.
#include "SwitchtableBox.h"
#include "peertest/HanBox.h"

#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include "fwk/cBusKey.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One run of a tool, its two outputs apart.
struct Ran {
    int code;
    std::string out;
    std::string err;
};

std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string ReadText(const std::string& path) {
    fwk::cData bytes;
    return fwk::cFile::ReadAll(path, bytes) ? bytes.ToByteString() : "";
}

bool IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Runs `words` (a program of the box's bin folder first, `environment` before it) to
// its end, or until `until` is on its standard output and then Ctrl-C.
Ran RunTool(const fwktest::TempDir& scratch, const std::vector<std::string>& words,
            const std::string& environment, const std::string& until) {
    const std::string errors = scratch.File("stderr");
    std::string command = "exec /usr/bin/env " + environment;
    command += " " + Quoted(fwktest::BinDir() + "/" + words[0]);
    for (std::size_t i = 1; i < words.size(); ++i) {
        command += " " + Quoted(words[i]);
    }
    fwktest::ChildProcess tool("/bin/sh", {"-c", command + " 2>" + Quoted(errors)});
    int code = 0;
    if (until.empty()) {
        // The tools' own bound is 5 s; a loaded machine starts them slowly.
        code = tool.Wait(30000);
    } else {
        EXPECT_TRUE(tool.WaitForOutput(until, 1, 15000)) << tool.Output();
        code = tool.Stop(SIGINT, 10000);
    }
    return {code, tool.Output(), ReadText(errors)};
}

struct ToolCase {
    const char* name;
    // The program and its words; "{yard}", "{link}", "{scm}" stand for the box's relay
    // manager, network service and service control manager, "{nobody}" for a port
    // where nothing listens, "{board}" for the box's board folder, "{missing}" for a
    // folder that does not exist, "{otherkey}" for a bus key file of another box,
    // "{nokey}" for a bus key file that does not exist and "{keyfolder}" for a folder
    // where the bus key file should be.
    std::vector<std::string> words;
    // A file of the box that a folder stands in for while the tool runs ("" none): the
    // relay manager can neither drive that output nor save that status.
    const char* blocked;
    int code;
    const char* out;
    const char* err;
    // For a tool that stays: Ctrl-C once it has printed this ("" for one that ends).
    const char* until = "";
    const char* environment = "";
};

void PrintTo(const ToolCase& c, std::ostream* out) {
    *out << c.name;
}

// The box, started when a case first needs it (each start makes keys, a CA and users)
// and stopped after the last case; its crontab program only records rows.
class Box : public testing::Environment {
public:
    static peertest::HanBox& Get() {
        if (!s_box) {
            s_box = std::make_unique<peertest::HanBox>();
            s_ok = s_box->Up(BOX_CONF, {{"switchyard", s_box->RecordingCrontab()}});
        }
        EXPECT_TRUE(s_ok) << s_box->Output();
        return *s_box;
    }
    void TearDown() override { s_box.reset(); }

private:
    static std::unique_ptr<peertest::HanBox> s_box;
    static bool s_ok;
};

std::unique_ptr<peertest::HanBox> Box::s_box;
bool Box::s_ok = false;
testing::Environment* const kBox = testing::AddGlobalTestEnvironment(new Box);

// The words of a case with their places filled in; the box starts only for a case that
// names one of its services or folders.
const fwktest::TempDir& Elsewhere() {
    static const fwktest::TempDir elsewhere;
    return elsewhere;
}

// Another box's bus key, in a file the tools could use.
std::string OtherKey() {
    const std::string path = Elsewhere().File("another-box.key");
    if (!IsFile(path)) {
        std::ofstream(path) << std::string(64, 'b') << "\n";
        ::chmod(path.c_str(), 0600);
    }
    return path;
}

std::string KeyFolder() {
    const std::string path = Elsewhere().File("bus.key");
    ::mkdir(path.c_str(), 0700);
    return path;
}

std::string Filled(std::string text) {
    static const std::string nobody = "127.0.0.1:" + std::to_string(fwktest::FreePort());
    const std::vector<std::pair<std::string, std::function<std::string()>>> places = {
        {"{yard}", [] { return Box::Get().Sap("switchyard"); }},
        {"{link}", [] { return Box::Get().Sap("linkward"); }},
        {"{scm}", [] { return Box::Get().ScmSap(); }},
        {"{board}", [] { return Box::Get().F("board"); }},
        {"{nobody}", [] { return nobody; }},
        {"{missing}", [] { return Elsewhere().File("missing/board"); }},
        {"{otherkey}", OtherKey},
        {"{nokey}", [] { return Elsewhere().File("no/bus.key"); }},
        {"{keyfolder}", KeyFolder}};
    for (const auto& [place, value] : places) {
        for (std::size_t at = text.find(place); at != std::string::npos;
             at = text.find(place, at)) {
            text.replace(at, place.size(), value());
        }
    }
    return text;
}

class Tools : public testing::TestWithParam<ToolCase> {
protected:
    fwktest::TempDir m_scratch;
};

TEST_P(Tools, EndWithTheirCodeAndLines) {
    const ToolCase& c = GetParam();
    std::vector<std::string> words;
    for (const std::string& word : c.words) {
        words.push_back(Filled(word));
    }
    const std::string blocked = *c.blocked != '\0' ? Box::Get().F(c.blocked) : "";
    if (!blocked.empty()) {
        // Its folder is there, as the relay manager's first save would make it.
        ::mkdir(blocked.substr(0, blocked.rfind('/')).c_str(), 0700);
        ::unlink(blocked.c_str());
        ASSERT_EQ(::mkdir(blocked.c_str(), 0755), 0) << blocked;
    }
    const Ran ran = RunTool(m_scratch, words, Filled(c.environment), Filled(c.until));
    if (!blocked.empty()) {
        ::rmdir(blocked.c_str());
        // The relay manager drives the output again, and saves the status again, by itself.
        EXPECT_TRUE(fwktest::WaitUntil([&] { return IsFile(blocked); }, 15000)) << blocked;
    }
    EXPECT_EQ(ran.code, c.code);
    EXPECT_EQ(ran.out, Filled(c.out));
    EXPECT_EQ(ran.err, Filled(c.err));
    // A tool makes no bus key where there is none: it could not be the box's.
    EXPECT_FALSE(IsFile(Filled("{nokey}")));
}

const char* const kSwitchUsage =
    "Usage:\n"
    "\t-command switch -name <relay_s1|relay_s2|relay_w1|relay_w2> -priority <0..4> -state "
    "<on|off|disc> -delay <delay> -duration <duration> -id <Profile-ID>\n"
    "\t-command switch -name <power_4|power_s|power_w> -priority <0..4> -state <on|off|disc> "
    "-delay <delay> -duration <duration> -power <powerPercent> -id <Profile-ID>\n";

const char* const kLinkUsage =
    "Usage:\n"
    "\t-command starteth -name <Logical Name> -interface <eth0|eth1> -mode <FIXEDIP|DSL|DHCP> "
    "-pingIP1 <ipv4> -pingIP2 <ipv4> -pingintervall <sekunden>\n"
    "\t\t-ip <ipv4-addr> -mask <netmask> -gateway <gw-addr> -user <User> -password <passwd>\n"
    "\t-command stopeth -name <Logical Name>\n"
    "\t-command restart -name <Logical Name>\n"
    "\t-command iptopen -name <Logical Name> -port <Port-No.> -protokoll <udp|tcp>\n"
    "\t-command iptclose -name <Logical Name> -port <Port-No.> -protokoll <udp|tcp>\n"
    "\t-command sniff\n";

// A tool's words against the box; command lines that send nothing (argument errors,
// help: "...Refused") name no service of it, and so start no box.
std::vector<std::string> Switch(std::vector<std::string> words, const char* sap = "{yard}") {
    words.insert(words.begin(), {"switchctl", "-command", "switch"});
    words.insert(words.end(), {"-switchyard.sap", sap});
    return words;
}

std::vector<std::string> SwitchRefused(std::vector<std::string> words) {
    return Switch(std::move(words), "{nobody}");
}

std::vector<std::string> Link(std::vector<std::string> words, const char* sap = "{link}",
                              const char* board = "{board}") {
    words.insert(words.begin(), "linkctl");
    words.insert(words.end(), {"-linkward.sap", sap, "-board.dir", board});
    return words;
}

std::vector<std::string> LinkRefused(std::vector<std::string> words) {
    return Link(std::move(words), "{nobody}", "{missing}");
}

std::vector<std::string> Svc(std::vector<std::string> words, const char* sap = "{scm}") {
    words.insert(words.begin(), "svcctl");
    words.insert(words.end(), {"-scm.sap", sap});
    return words;
}

std::vector<std::string> SvcRefused(std::vector<std::string> words) {
    return Svc(std::move(words), "{nobody}");
}

const ToolCase kCases[] = {
    // switchctl: one result line, on standard output when the command was carried out.
    {"switchctl_relay_on",
     Switch({"-name", "relay_s1", "-state", "on", "-priority", "1", "-duration", "inf"}), "", 0,
     "relay_s1: on, priority 1, accepted\n", ""},
    {"switchctl_power_group",
     Switch({"-name", "power_4", "-power", "60", "-state", "on", "-priority", "1", "-duration",
             "inf"}),
     "", 0,
     "power_4: power 60%, priority 1, accepted (relay_s1 off, relay_s2 off, relay_w1 on, relay_w2 "
     "off)\n",
     ""},
    {"switchctl_discard_group", Switch({"-name", "power_s", "-state", "disc", "-priority", "3"}),
     "", 0, "power_s: disc, priority 3, accepted (relay_s1 discard, relay_s2 discard)\n", ""},
    // Refused: the group is named, not the relay that answered first.
    {"switchctl_refused_without_duration", Switch({"-name", "power_4", "-power", "60"}), "", 1, "",
     "switchctl: power_4: power 60%, priority 0, rejected: duration string invalid\n"},
    {"switchctl_refused_delay",
     Switch({"-name", "relay_s1", "-state", "off", "-duration", "inf", "-delay", "soon"}), "", 1,
     "", "switchctl: relay_s1: off, priority 0, rejected: activation delay string invalid\n"},
    // Taken, but not carried out or not kept.
    {"switchctl_relay_output_failed",
     Switch({"-name", "relay_w2", "-state", "on", "-priority", "4", "-duration", "1m"}),
     "board/relay_w2", 4, "",
     "switchctl: relay_w2: on, priority 4, accepted: relay output failed\n"},
    {"switchctl_status_not_saved",
     Switch({"-name", "relay_s2", "-state", "on", "-priority", "2", "-duration", "10m"}),
     "data/relay_s2.dat", 4, "",
     "switchctl: relay_s2: on, priority 2, accepted: status not saved, not kept over a restart\n"},
    // Argument errors: nothing is sent.
    {"switchctl_priority_out_of_range",
     SwitchRefused({"-name", "relay_w2", "-state", "disc", "-priority", "9"}), "", 2, "",
     "switchctl: parameter 'priority' out of range 0..4\n"},
    {"switchctl_priority_negative",
     SwitchRefused({"-name", "relay_w2", "-state", "disc", "-priority", "-1"}), "", 2, "",
     "switchctl: parameter 'priority' out of range 0..4\n"},
    {"switchctl_priority_no_number",
     SwitchRefused({"-name", "relay_w2", "-state", "disc", "-priority", "high"}), "", 2, "",
     "switchctl: parameter 'priority' out of range 0..4\n"},
    {"switchctl_power_no_number", SwitchRefused({"-name", "power_w", "-power", "half"}), "", 2, "",
     "switchctl: parameter 'power' is no number from 0 to 4294967295\n"},
    {"switchctl_unknown_name", SwitchRefused({"-name", "relay_x", "-state", "on"}), "", 2, "",
     "switchctl: unknown value in parameter 'name'\n"},
    {"switchctl_bad_state", SwitchRefused({"-name", "relay_w1", "-state", "maybe"}), "", 2, "",
     "switchctl: unknown value in parameter 'state'\n"},
    {"switchctl_other_command",
     {"switchctl", "-command", "status", "-switchyard.sap", "{nobody}"},
     "",
     2,
     kSwitchUsage,
     "switchctl: unknown value in parameter 'command'\n"},
    {"switchctl_no_command",
     {"switchctl", "-name", "relay_s1", "-switchyard.sap", "{nobody}"},
     "",
     2,
     kSwitchUsage,
     "switchctl: unknown value in parameter 'command'\n"},
    {"switchctl_not_reached",
     {"switchctl", "-command", "switch", "-name", "relay_s1", "-state", "on", "-switchyard.sap",
      "{nobody}"},
     "",
     3,
     "",
     "switchctl: command not carried out: no relay manager reached at {nobody} within 5 s\n"},

    // Each bus tool run with another box's bus key is refused by the box's service:
    // told as such once its wait to connect is over.
    {"switchctl_refused_for_its_bus_key",
     Switch({"-name", "relay_s1", "-state", "on", "-bus.key-file", "{otherkey}"}), "", 1, "",
     "switchctl: command not carried out: the relay manager at {yard} refused: not the box's bus "
     "key\n"},
    {"linkctl_refused_for_its_bus_key", Link({"-command", "sniff", "-bus.key-file", "{otherkey}"}),
     "", 1, "", "linkctl: linkward at {link} refused: not the box's bus key\n"},
    {"svcctl_refused_for_its_bus_key", Svc({"list", "-bus.key-file", "{otherkey}"}), "", 1, "",
     "svcctl: scm at {scm} refused: not the box's bus key\n"},
    // Without a bus key it can read (none of its user's own, or the box's file closed
    // to it) a tool says so at once, while the box is up, and sends nothing.
    {"switchctl_without_a_bus_key",
     Switch({"-name", "relay_s1", "-state", "on", "-duration", "inf", "-bus.key-file", "{nokey}"}),
     "", 1, "",
     "switchctl: command not carried out: bus key file cannot be read: No such file or "
     "directory: {nokey}\n"},
    {"switchctl_bus_key_unreadable",
     Switch(
         {"-name", "relay_s1", "-state", "on", "-duration", "inf", "-bus.key-file", "{keyfolder}"}),
     "", 1, "", "switchctl: command not carried out: bus key file is no file: {keyfolder}\n"},
    {"linkctl_without_a_bus_key", Link({"-command", "sniff", "-bus.key-file", "{nokey}"}), "", 1,
     "",
     "linkctl: nothing sent: bus key file cannot be read: No such file or directory: {nokey}\n"},
    {"linkctl_bus_key_unreadable", Link({"-command", "sniff", "-bus.key-file", "{keyfolder}"}), "",
     1, "", "linkctl: nothing sent: bus key file is no file: {keyfolder}\n"},
    {"svcctl_without_a_bus_key", Svc({"list", "-bus.key-file", "{nokey}"}), "", 1, "",
     "svcctl: nothing sent: bus key file cannot be read: No such file or directory: {nokey}\n"},
    {"svcctl_bus_key_unreadable", Svc({"list", "-bus.key-file", "{keyfolder}"}), "", 1, "",
     "svcctl: nothing sent: bus key file is no file: {keyfolder}\n"},

    // linkctl: a command carried out keeps the tool listening until Ctrl-C.
    {"linkctl_port_opened",
     Link({"-command", "iptopen", "-name", "wan", "-port", "3508", "-protokoll", "tcp"}), "", 0,
     "Open firewall, logicalName: wan, port: 3508, protokoll: tcp\nlinkward connected\nexit\n", "",
     "linkward connected\n"},
    {"linkctl_refused_by_the_service",
     Link({"-command", "iptopen", "-name", "wan", "-port", "80", "-protokoll", "icmp"}), "", 1,
     "Open firewall, logicalName: wan, port: 80, protokoll: icmp\nlinkward connected\n",
     "linkctl: iptopen failed: invalid protocol 'icmp'\n"},
    {"linkctl_unknown_interface", Link({"-command", "restart", "-name", "lan"}), "", 1,
     "linkward connected\n", "linkctl: restart failed: unknown interface lan\n"},
    {"linkctl_without_name", LinkRefused({"-command", "stopeth"}), "", 2, "",
     "linkctl: no logical device called\n"},
    {"linkctl_unknown_device",
     LinkRefused({"-command", "starteth", "-name", "wan", "-interface", "eth9"}), "", 2, "",
     "linkctl: eth9 does not exists\n"},
    {"linkctl_device_climbing_out",
     LinkRefused({"-command", "starteth", "-name", "wan", "-interface", "../firewall"}), "", 2, "",
     "linkctl: ../firewall does not exists\n"},
    {"linkctl_without_port",
     LinkRefused({"-command", "iptopen", "-name", "wan", "-protokoll", "tcp"}), "", 2, "",
     "linkctl: port '' is no number from 1 to 65535\n"},
    {"linkctl_port_zero",
     LinkRefused({"-command", "iptclose", "-name", "wan", "-port", "0", "-protokoll", "udp"}), "",
     2, "", "linkctl: port '0' is no number from 1 to 65535\n"},
    {"linkctl_port_beyond_16_bits",
     LinkRefused({"-command", "iptopen", "-name", "wan", "-port", "65589", "-protokoll", "tcp"}),
     "", 2, "", "linkctl: port '65589' is no number from 1 to 65535\n"},
    {"linkctl_unknown_command", LinkRefused({"-command", "open"}), "", 2, kLinkUsage,
     "linkctl: unknown command\n"},
    {"linkctl_not_reached",
     {"linkctl", "-command", "sniff", "-linkward.sap", "{nobody}"},
     "",
     3,
     "",
     "linkctl: linkward not reachable at {nobody}\n"},

    // svcctl.
    {"svcctl_help", SvcRefused({"help"}), "", 0,
     "svcctl help|list|snoop|systeminfo "
     "[full|system|process|selftest-startup|selftest-runtime]|reboot\n",
     ""},
    {"svcctl_no_command", SvcRefused({}), "", 2, "",
     "svcctl: no command; svcctl help|list|snoop|systeminfo "
     "[full|system|process|selftest-startup|selftest-runtime]|reboot\n"},
    {"svcctl_unknown_command", SvcRefused({"restart"}), "", 2, "",
     "svcctl: unbekanntes Kommando 'restart'\n"},
    {"svcctl_snoop_without_pid", SvcRefused({"snoop"}), "", 2, "",
     "svcctl: syntax error: snoop <pid>\n"},
    {"svcctl_snoop_two_pids", SvcRefused({"snoop", "12", "13"}), "", 2, "",
     "svcctl: syntax error: snoop <pid>\n"},
    {"svcctl_snoop_not_a_pid", SvcRefused({"snoop", "alpha"}), "", 2, "",
     "svcctl: syntax error: snoop <pid>\n"},
    {"svcctl_setconfig_without_value", SvcRefused({"setconfig", "level"}), "", 2, "",
     "svcctl: syntax error: setconfig <name>=<value>\n"},
    {"svcctl_reboot_not_a_number", SvcRefused({"reboot", "soon"}), "", 2, "",
     "svcctl: syntax error: reboot <delay>\n"},
    // Against the box itself: a negative delay reboots nothing.
    {"svcctl_reboot_negative", Svc({"reboot", "-1"}), "", 2, "",
     "svcctl: syntax error: reboot <delay>\n"},
    {"svcctl_snoop_refused", Svc({"snoop", "1"}), "", 1,
     "scm connected, sap={scm}\nsnoop started\n", "svcctl: error: no service with pid 1\n"},
    {"svcctl_setconfig_not_carried_out", Svc({"setconfig", "level=3"}), "", 1,
     "scm connected, sap={scm}\n",
     "svcctl: setconfig level=3 not carried out: the service control manager takes no "
     "configuration\n"},
    {"svcctl_not_reached",
     {"svcctl", "list", "-scm.sap", "{nobody}"},
     "",
     3,
     "",
     "svcctl: scm not reachable at {nobody}\n"},

    // boardctl writes straight to the board folder.
    {"boardctl_relay_written",
     {"boardctl", "relais3", "off"},
     "",
     0,
     "ret=0\n",
     "",
     "",
     "BOX_BOARD_DIR={board}"},
    {"boardctl_relay_not_written",
     {"boardctl", "relais0", "on"},
     "",
     255,
     "Command: relais0: not written to the board folder {missing}\nret=-1\n",
     "",
     "",
     "BOX_BOARD_DIR={missing}"},
    {"boardctl_leds_not_written",
     {"boardctl", "leds", "on"},
     "",
     255,
     "Command: leds: not written to the board folder {missing}\nret=-1\n",
     "",
     "",
     "BOX_BOARD_DIR={missing}"},
};

INSTANTIATE_TEST_SUITE_P(CommandLines, Tools, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ToolCase>& info) {
                             return info.param.name;
                         });

// System information names every process of the box: those that gave values with their
// values, the others by name; the exit code says whether every process answered.
TEST(ToolsOnTheBox, SystemInformationNamesEveryProcess) {
    fwktest::TempDir scratch;
    peertest::HanBox& box = Box::Get();
    const Ran ran = RunTool(scratch, {"svcctl", "systeminfo", "-scm.sap", box.ScmSap()}, "", "");
    std::istringstream lines(ran.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "scm connected, sap=" + box.ScmSap());
    std::getline(lines, line);
    const bool ok = line.rfind("OK ", 0) == 0;
    EXPECT_TRUE(ok || line.rfind("FEHLER ", 0) == 0) << line;
    EXPECT_EQ(ran.code, ok ? 0 : 1) << ran.out;
    std::set<std::string> named;
    while (std::getline(lines, line)) {
        named.insert(line.substr(0, line.find_first_of(". ")));
    }
    for (const auto& [process, sap] : box.Saps()) {
        EXPECT_EQ(named.count(process), 1u) << process << " in\n" << ran.out;
    }
    EXPECT_EQ(ran.err, "");
}

// A zero duration would end a command as it begins: switchctl's command is refused as
// one with an unreadable duration is (the HAN road is the relays node's test), for a
// relay and for a power-step group, and nothing is switched or saved.
TEST(ToolsOnTheBox, AZeroDurationIsRefusedAndSwitchesNothing) {
    fwktest::TempDir scratch;
    peertest::HanBox& box = Box::Get();
    const std::string yard = box.Sap("switchyard");
    const Ran on = RunTool(
        scratch,
        Switch({"-name", "relay_w1", "-state", "on", "-priority", "1", "-duration", "inf"},
               yard.c_str()),
        "", "");
    ASSERT_EQ(on.code, 0) << on.err;
    const std::string output = box.Text("board/relay_w1");
    const std::string saved = box.Text("data/relay_w1.dat");
    ASSERT_EQ(output, "1\n");
    const struct {
        std::vector<std::string> words;
        const char* err;
    } kZeros[] = {
        {{"-name", "relay_w1", "-state", "off", "-priority", "4", "-duration", "0s"},
         "switchctl: relay_w1: off, priority 4, rejected: duration string invalid\n"},
        {{"-name", "relay_w1", "-state", "off", "-priority", "4", "-duration", "0h0m0s"},
         "switchctl: relay_w1: off, priority 4, rejected: duration string invalid\n"},
        {{"-name", "power_w", "-power", "100", "-priority", "4", "-duration", "0m"},
         "switchctl: power_w: power 100%, priority 4, rejected: duration string invalid\n"},
    };
    for (const auto& zero : kZeros) {
        const Ran ran = RunTool(scratch, Switch(zero.words, yard.c_str()), "", "");
        EXPECT_EQ(ran.code, 1) << zero.err;
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, zero.err);
    }
    EXPECT_EQ(box.Text("board/relay_w1"), output);
    EXPECT_EQ(box.Text("data/relay_w1.dat"), saved) << "nothing was taken";
}

// A switch table's crontab row whose bus key file cannot be read leaves switchctl's line
// in the rows' error log, as any other failure of a row does.
TEST(ToolsOnTheBox, ARowWithoutABusKeyItCanReadLeavesItsLineInTheCronLog) {
    using namespace switchtablebox;
    peertest::HanBox& box = Box::Get();
    std::string body;
    ASSERT_EQ(box.PostReached("/pux/kmb/cls/puxuser/otto", kOtto, body), 201) << body;
    ASSERT_EQ(box.Curl(box.Listen(), "admin", std::string(kTables) + "keyless" + kLogin,
                       peertest::HanBox::Post(Table("keyless", "relay_s2", "0", "3")), body),
              201)
        << body;
    // The relay manager installs the rows some 10 s after the last change.
    std::string row;
    ASSERT_TRUE(fwktest::WaitUntil(
        [&] {
            for (const std::string& installed : Rows(box.Text("installed"))) {
                row = HasRow(installed, "keyless") ? installed : row;
            }
            return !row.empty();
        },
        30000))
        << box.Text("installed");
    // The row as the box wrote it, its key file now a folder.
    const std::string option = " -bus.key-file ";
    const std::size_t value = row.find(option);
    ASSERT_NE(value, std::string::npos) << row;
    const std::size_t start = value + option.size();
    row.replace(start, row.find(' ', start) - start, Filled("{keyfolder}"));
    EXPECT_NE(RunAsCron(row), -1000) << row;
    EXPECT_NE(box.Text("cron/crond.log")
                  .find("switchctl: command not carried out: bus key file is no file: " +
                        Filled("{keyfolder}") + "\n"),
              std::string::npos)
        << box.Text("cron/crond.log");
}

// Another user (here "nobody") may not read the box's key: each bus tool told to use it
// says so at once, naming the file, while the box is up.
TEST(ToolsOnTheBox, AnotherUserIsToldAtOnceThatItCannotReadTheBoxsKey) {
    const std::string asNobody = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups";
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "runs the tools as another user: needs root and setpriv";
    }
    fwktest::ChildProcess reach(
        "/bin/sh", {"-c", asNobody + " test -x " + Quoted(fwktest::BinDir() + "/svcctl")});
    if (reach.Wait(10000) != 0) {
        GTEST_SKIP() << "another user cannot run the tools of " << fwktest::BinDir();
    }
    fwktest::TempDir scratch;
    peertest::HanBox& box = Box::Get();
    const std::string key = fwk::cBusKey::Path();
    const std::string yard = box.Sap("switchyard");
    const std::string link = box.Sap("linkward");
    const std::string board = box.F("board");
    const std::string scm = box.ScmSap();
    const struct {
        std::vector<std::string> words;
        std::string err;
    } kRuns[] = {
        {Switch({"-name", "relay_s1", "-state", "on", "-duration", "inf", "-bus.key-file", key},
                yard.c_str()),
         "switchctl: command not carried out: bus key file cannot be read: Permission denied: " +
             key + "\n"},
        {Link({"-command", "sniff", "-bus.key-file", key}, link.c_str(), board.c_str()),
         "linkctl: nothing sent: bus key file cannot be read: Permission denied: " + key + "\n"},
        {Svc({"list", "-bus.key-file", key}, scm.c_str()),
         "svcctl: nothing sent: bus key file cannot be read: Permission denied: " + key + "\n"},
    };
    for (const auto& run : kRuns) {
        const Ran ran = RunTool(scratch, run.words, asNobody, "");
        EXPECT_EQ(ran.code, 1) << run.words[0];
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, run.err);
    }
}

} // namespace
