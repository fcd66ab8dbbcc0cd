// The service control manager: its configuration file, and the box's processes
// started, walked through their run levels, inspected and stopped.
#include "ScmConfig.h"
#include "fwk/IScmAdminProtocol.h"
#include "fwk/cFile.h"
#include "fwk/cMsg.h"
#include "fwk/cPropertyList.h"
#include "fwk/cScmAdmin.h"
#include "fwk/cService.h"
#include "fwk/ccScmProcessInfo.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_snoop.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace {

struct ConfigCase {
    const char* name;
    const char* text;
    bool ok;
    const char* error;
};

void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class Config : public testing::TestWithParam<ConfigCase> {};

TEST_P(Config, Reads) {
    scm::ScmConfig config;
    std::string error;
    EXPECT_EQ(config.Parse(GetParam().text, {{"bin", "/opt/box"}}, error), GetParam().ok);
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Config,
    testing::Values(ConfigCase{"empty", "", true, ""}, ConfigCase{"comments", "# box\n\n  # more\n", true, ""},
                    ConfigCase{"process", "runlevels 20\nprocess log ${bin}/logd -x 1 # the log\n", true, ""},
                    ConfigCase{"unknown_variable", "process a ${nope}/a\n", false, "line 1: unknown variable nope"},
                    ConfigCase{"unclosed_variable", "process a ${bin/a\n", false, "line 1: unclosed ${ in ${bin/a"},
                    ConfigCase{"process_without_program", "process a\n", false, "line 1: cannot read \"process a\""},
                    ConfigCase{"bad_runlevels", "runlevels many\n", false, "line 1: cannot read \"runlevels many\""},
                    ConfigCase{"cpus", "cpu any\ncpu here\ncpu 1023\n", true, ""},
                    ConfigCase{"no_such_cpu", "cpu 1024\n", false, "line 1: cannot read \"cpu 1024\""},
                    ConfigCase{"cpu_not_a_number", "cpu -1\n", false, "line 1: cannot read \"cpu -1\""},
                    ConfigCase{"environment", "environment GLIBC_TUNABLES a=1\nenvironment _X2 \"\"\n", true, ""},
                    ConfigCase{"environment_without_value", "environment A\n", false,
                               "line 1: cannot read \"environment A\""},
                    ConfigCase{"environment_bad_name", "environment 1A x\n", false,
                               "line 1: cannot read \"environment 1A x\""},
                    ConfigCase{"twice", "process a /a\nprocess a /b\n", false, "line 2: process a named twice"}),
    [](const testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

TEST(ConfigWords, ExpandEveryVariableOfAWord) {
    scm::ScmConfig config;
    std::string error;
    ASSERT_TRUE(config.Parse("runlevels 4\nprocess a ${bin}/a -sysk.root ${root}/sys-${bin}\n",
                             {{"bin", "/b"}, {"root", "/r"}}, error));
    EXPECT_EQ(config.runLevels, 4);
    ASSERT_EQ(config.processes.size(), 1u);
    EXPECT_EQ(config.processes[0].program, "/b/a");
    EXPECT_EQ(config.processes[0].arguments, (std::vector<std::string>{"-sysk.root", "/r/sys-/b"}));
    EXPECT_EQ(config.processes[0].sap, "");
}

TEST(ConfigWords, SettingsReadBackAsTheyWereRead) {
    scm::ScmConfig config;
    std::string error;
    ASSERT_TRUE(config.Parse("runlevels 5\ncpu here\nenvironment A ${v}\nenvironment B 2\n", {{"v", "x=1"}}, error));
    EXPECT_EQ(config.environment,
              (std::vector<std::pair<std::string, std::string>>{{"A", "x=1"}, {"B", "2"}}));
    const std::string text = config.SettingsText();
    EXPECT_EQ(text, "runlevels 5\ncpu here\nenvironment A x=1\nenvironment B 2\n");
    scm::ScmConfig again;
    ASSERT_TRUE(again.Parse(text, {}, error));
    EXPECT_EQ(again.SettingsText(), text);
}

TEST(ConfigWords, TheLastAccessPointOfItsOwnNameIsTheProcesss) {
    scm::ScmConfig config;
    std::string error;
    ASSERT_TRUE(config.Parse("process a /a -b.sap 127.0.0.1:1 -a.sap 127.0.0.1:2 -a.sap 127.0.0.1:3\n", {}, error));
    EXPECT_EQ(config.processes[0].sap, "127.0.0.1:3");
}

// An administration client in this process.
class cAdmin : public fwk::cService, public fwk::IScmAdminProtocol {
public:
    cAdmin() : admin(this) {}
    void OnConnect(fwk::cScmAdmin*) override { connected = true; }
    void OnClose(fwk::cScmAdmin*) override {
        connected = false;
        ++closes;
    }
    void OnError(fwk::cScmAdmin*, const std::string& text) override { errors.push_back(text); }
    void OnListProcesses(fwk::cScmAdmin*, fwk::s_list_ccScmProcess* list) override { processes = *list; }
    void OnSnoop(fwk::cScmAdmin*, fwk::s_snoop* message) override { snooped.push_back(message->ToString("SI")); }
    void OnReadSystemInfo(fwk::cScmAdmin*, const fwk::s_uuid&, bool ok, const std::string& text,
                          fwk::s_map_string_string* values) override {
        infoOk = ok;
        infoText = text;
        info = values != nullptr ? values->ToString("") : "none";
    }
    bool RunUntil(const std::function<bool()>& done) { return fwktest::RunUntil({this}, done, 10000); }

    fwk::cScmAdmin admin;
    bool connected = false;
    int closes = 0;
    std::vector<std::string> errors;
    fwk::s_list_ccScmProcess processes;
    std::vector<std::string> snooped;
    bool infoOk = false;
    std::string infoText;
    std::string info;
};

// True while the process exists and is no zombie.
bool Exists(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText;
    std::string name;
    std::string state;
    return static_cast<bool>(stat >> pidText >> name >> state) && state != "Z";
}

// Holds a port of 127.0.0.1 open for listening while it lives.
class cTakenPort {
public:
    // Not handed to the programs the test starts: the port is free once the test lets go.
    cTakenPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd, 1);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_sap = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~cTakenPort() { ::close(m_fd); }
    const std::string& Sap() const { return m_sap; }

private:
    int m_fd;
    std::string m_sap;
};

class Manager : public testing::Test {
protected:
    void SetUp() override { Start({}); }
    // Starts the manager over two test services, with `more` arguments of its own and
    // `settings` lines before the processes.
    void Start(const std::vector<std::string>& more, const std::string& alphaArguments = "",
               const std::string& settings = "") {
        std::ofstream(m_dir.File("box.conf"))
            << settings << "runlevels 3\n"
               "process alpha ${bin}/scm_test_service -name alpha -scm.sap ${scm.sap} "
            << alphaArguments << "\nprocess beta ${bin}/scm_test_service -name beta -scm.sap ${scm.sap}\n";
        std::vector<std::string> arguments{"-config", m_dir.File("box.conf"), "-scm.sap", m_sap,
                                           "-bus.reconnect-ms", "50", "-trace.levels", "1"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        m_scm.reset();
        m_scm = std::make_unique<fwktest::ChildProcess>(fwktest::BinDir() + "/scm", arguments);
        fwk::fwkProperties().SetStringForKey("scm.sap", m_sap);
    }
    void TearDown() override { fwk::fwkProperties().RemoveKey("scm.sap"); }

    bool WaitForOutput(const std::string& text, int count = 1) { return m_scm->WaitForOutput(text, count, 15000); }

    // The pids of the running services, from the administration client.
    std::vector<int> Pids() {
        cAdmin admin;
        admin.admin.Start();
        std::vector<int> pids;
        if (admin.RunUntil([&] { return admin.connected; }) && admin.admin.ListProcessesBegin() &&
            admin.RunUntil([&] { return admin.processes.size() == 2; })) {
            for (const auto& process : admin.processes) {
                pids.push_back(process.GetPid());
            }
        }
        return pids;
    }

    fwktest::TempDir m_dir;
    std::string m_sap = "127.0.0.1:" + std::to_string(fwktest::FreePort());
    std::unique_ptr<fwktest::ChildProcess> m_scm;
};

TEST_F(Manager, WalksEveryServiceThroughEachLevelTogether) {
    ASSERT_TRUE(WaitForOutput("scm: run level 3 reached")) << m_scm->Output();
    const std::string output = m_scm->Output();
    // No service is given a level before every service has confirmed the one before,
    // also when one confirms late (level 2).
    for (const char* service : {"alpha", "beta"}) {
        for (int level = 1; level <= 2; ++level) {
            const std::size_t given = output.find(std::string(service) + " level " + std::to_string(level));
            ASSERT_NE(given, std::string::npos) << output;
            for (const char* other : {"alpha", "beta"}) {
                const std::size_t next = output.find(std::string(other) + " level " + std::to_string(level + 1));
                ASSERT_NE(next, std::string::npos) << output;
                EXPECT_LT(given, next) << output;
            }
        }
    }
    EXPECT_NE(output.find("alpha level 2 pre=1"), std::string::npos);
}

TEST_F(Manager, ServesTheAdministrationClient) {
    ASSERT_TRUE(WaitForOutput("scm: run level 3 reached")) << m_scm->Output();
    cAdmin admin;
    admin.admin.Start();
    ASSERT_TRUE(admin.RunUntil([&] { return admin.connected; }));

    ASSERT_TRUE(admin.admin.ListProcessesBegin());
    ASSERT_TRUE(admin.RunUntil([&] { return admin.processes.size() == 2; }));
    EXPECT_EQ(admin.processes.front().GetName(), "alpha");
    EXPECT_GT(admin.processes.front().GetPid(), 0);

    ASSERT_TRUE(admin.admin.ReadSystemInfo("process"));
    ASSERT_TRUE(admin.RunUntil([&] { return !admin.info.empty(); }));
    EXPECT_TRUE(admin.infoOk);
    EXPECT_EQ(admin.info, "alpha.active=true, beta.active=true");

    std::string reason;
    EXPECT_FALSE(admin.admin.StartSnoop("alpha", reason));
    EXPECT_EQ(reason, "invalid pid alpha");
    ASSERT_TRUE(admin.admin.StartSnoop(std::to_string(admin.processes.front().GetPid()), reason));
    admin.info.clear();
    ASSERT_TRUE(admin.admin.ReadSystemInfo("full"));
    ASSERT_TRUE(admin.RunUntil([&] { return !admin.info.empty() && admin.snooped.size() >= 2; }));
    EXPECT_NE(admin.snooped[0].find("alpha in SCM::SYSINFO-REQ"), std::string::npos) << admin.snooped[0];
    EXPECT_NE(admin.snooped[1].find("alpha out SCM::SYSINFO-RES"), std::string::npos) << admin.snooped[1];

    ASSERT_TRUE(admin.admin.StartSnoop("999999", reason));
    ASSERT_TRUE(admin.RunUntil([&] { return !admin.errors.empty(); }));
    EXPECT_EQ(admin.errors[0], "no service with pid 999999");
}

// System information names every service that gave no values and why, and fails: here
// one that cannot run (it ends at once whenever it is started) while the manager waits
// to start it again.
TEST_F(Manager, SystemInformationNamesAServiceThatIsNotRunning) {
    Start({}, "", "process gamma /bin/false\n");
    // Right after its third end: the next start is 4 s away.
    ASSERT_TRUE(WaitForOutput("scm: gamma ended (exit code 1), starting it again in 4000 ms"))
        << m_scm->Output();
    cAdmin admin;
    admin.admin.Start();
    ASSERT_TRUE(admin.RunUntil([&] { return admin.connected; }));
    ASSERT_TRUE(admin.admin.ReadSystemInfo("full"));
    ASSERT_TRUE(admin.RunUntil([&] { return !admin.info.empty(); }));
    EXPECT_FALSE(admin.infoOk);
    EXPECT_THAT(admin.infoText,
                testing::MatchesRegex("not running: gamma \\(started again in [1-4] s\\)"));
    EXPECT_EQ(admin.info, "alpha.active=true, beta.active=true");
}

// How the services take the box going down: each ends, or one hangs (stopped).
struct EndCase {
    const char* name;
    bool hung;
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

const EndCase kEndCases[] = {{"ending", false}, {"hung", true}};

// A reboot stops every service, closes the administration clients' connections once
// the box is down, as the board going down would, and starts the box again; a service
// that does not end for it is killed after 5 s.
class Reboot : public Manager, public testing::WithParamInterface<EndCase> {};

TEST_P(Reboot, ClosesTheAdministrationClientsOnceTheBoxIsDownAndStartsItAgain) {
    ASSERT_TRUE(WaitForOutput("scm: run level 3 reached")) << m_scm->Output();
    const std::vector<int> before = Pids();
    ASSERT_EQ(before.size(), 2u);
    if (GetParam().hung) {
        ASSERT_EQ(::kill(before[0], SIGSTOP), 0);
    }
    cAdmin admin;
    admin.admin.Start();
    ASSERT_TRUE(admin.RunUntil([&] { return admin.connected; }));
    ASSERT_TRUE(admin.admin.SendReboot(0));
    ASSERT_TRUE(admin.RunUntil([&] { return admin.closes == 1; })) << m_scm->Output();
    EXPECT_FALSE(Exists(before[0]));
    EXPECT_FALSE(Exists(before[1]));
    ASSERT_TRUE(WaitForOutput("scm: run level 3 reached", 2)) << m_scm->Output();
    const std::vector<int> after = Pids();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
}

INSTANTIATE_TEST_SUITE_P(Services, Reboot, testing::ValuesIn(kEndCases),
                         [](const testing::TestParamInfo<EndCase>& info) {
                             return info.param.name;
                         });

// The timers count milliseconds in 32 bits: a delay of 4294968 s would wrap to under a
// second. A peer's request without a delay, or with a negative one, is no reboot at once.
TEST_F(Manager, RefusesARebootFurtherAheadThanADayOrWithoutAnUnsignedDelay) {
    ASSERT_TRUE(WaitForOutput("scm: run level 3 reached")) << m_scm->Output();
    const std::vector<int> before = Pids();
    cAdmin admin;
    admin.admin.Start();
    ASSERT_TRUE(admin.RunUntil([&] { return admin.connected; }));
    for (const unsigned int delay : {86401u, 4294968u}) {
        ASSERT_TRUE(admin.admin.SendReboot(delay));
    }
    fwk::cMsg negative("SCM::REBOOT-REQ");
    negative.AssignObject(new fwk::s_basic_int<int>(-1));
    ASSERT_GT(admin.admin.Send(negative), 0);
    fwk::cMsg none("SCM::REBOOT-REQ");
    ASSERT_GT(admin.admin.Send(none), 0);
    ASSERT_TRUE(admin.RunUntil([&] { return admin.errors.size() == 4; }));
    EXPECT_EQ(admin.errors,
              (std::vector<std::string>{"reboot delay 86401 s is longer than 86400 s",
                                        "reboot delay 4294968 s is longer than 86400 s",
                                        "reboot delay is no number of seconds from 0 to 86400",
                                        "reboot delay is no number of seconds from 0 to 86400"}));
    // Still standing, and the client still connected.
    fwktest::RunUntil({&admin}, [] { return false; }, 1500);
    EXPECT_EQ(admin.closes, 0);
    EXPECT_EQ(Pids(), before);
}

// The manager's end stops the services one after the other, the last started first, so
// that each ends while those started before it still serve; one that does not end in its
// time (5 s) is killed and the next one is stopped.
class Stop : public Manager, public testing::WithParamInterface<EndCase> {};

TEST_P(Stop, TakesTheServicesDownTheLastStartedFirst) {
    ASSERT_TRUE(WaitForOutput("scm: run level 3 reached")) << m_scm->Output();
    const std::vector<int> pids = Pids();
    ASSERT_EQ(pids.size(), 2u);
    if (GetParam().hung) {
        ASSERT_EQ(::kill(pids[1], SIGSTOP), 0);
    }
    EXPECT_EQ(m_scm->Stop(SIGTERM, 20000), 0);
    const std::string output = m_scm->Output();
    const std::size_t alpha = output.find("alpha ended");
    const std::size_t beta = output.find("beta ended");
    ASSERT_NE(alpha, std::string::npos) << output;
    if (GetParam().hung) {
        EXPECT_EQ(beta, std::string::npos) << output;
        EXPECT_FALSE(Exists(pids[1]));
    } else {
        EXPECT_LT(beta, alpha) << output;
    }
    EXPECT_NE(output.find("scm: the box has stopped\n"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Services, Stop, testing::ValuesIn(kEndCases),
                         [](const testing::TestParamInfo<EndCase>& info) {
                             return info.param.name;
                         });

} // namespace

namespace {

TEST_F(Manager, StartsAServiceThatDiesAgainAndWalksItUpToTheBoxsLevel) {
    ASSERT_TRUE(WaitForOutput("scm: run level 3 reached")) << m_scm->Output();
    const std::vector<int> before = Pids();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(::kill(before[0], SIGKILL), 0);
    ASSERT_TRUE(WaitForOutput("scm: alpha ended (killed by signal 9), starting it again in 1000 ms"))
        << m_scm->Output();
    ASSERT_TRUE(WaitForOutput("scm: run level 3 reached", 2)) << m_scm->Output();
    const std::string output = m_scm->Output();
    // Only the new alpha is walked again, from the first level up.
    EXPECT_NE(output.find("alpha level 1", output.find("alpha ended")), std::string::npos) << output;
    EXPECT_EQ(output.find("beta level 1", output.find("alpha ended")), std::string::npos) << output;
    const std::vector<int> after = Pids();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
}

TEST_F(Manager, ServicesEndWithAManagerKilledOutright) {
    ASSERT_TRUE(WaitForOutput("scm: run level 3 reached")) << m_scm->Output();
    const std::vector<int> pids = Pids();
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_EQ(m_scm->Stop(SIGKILL, 10000), -SIGKILL);
    EXPECT_TRUE(fwktest::WaitUntil([&] { return !Exists(pids[0]) && !Exists(pids[1]); }, 10000));
}

TEST_F(Manager, SaysWhichServiceDidNotConfirmTheLevel) {
    // The test services confirm level 2 after 200 ms: too late here.
    Start({"-scm.level-ms", "50"});
    ASSERT_TRUE(WaitForOutput("scm: run level 3 not reached: alpha did not confirm run level 2, "
                              "beta did not confirm run level 2"))
        << m_scm->Output();
    EXPECT_EQ(m_scm->Output().find("run level 3 reached"), std::string::npos);
}

// A service's reason for failing a level reaches the console as one escaped line:
// it neither forges the box's line nor sends the terminal anything; beta is walked
// as before.
TEST_F(Manager, AServicesReasonReachesTheConsoleEscaped) {
    std::ofstream(m_dir.File("reason")) << "port\x1b[2J taken\rscm: run level 3 reached\n";
    Start({}, "-fail " + m_dir.File("reason"));
    ASSERT_TRUE(WaitForOutput("scm: run level 3 not reached: alpha failed run level 3: "
                              "port\\x1b[2J taken\\x0dscm: run level 3 reached\\x0a\n"))
        << m_scm->Output();
    const std::string output = m_scm->Output();
    EXPECT_NE(output.find("beta level 3"), std::string::npos) << output;
    EXPECT_EQ(output.find("\nscm: run level 3 reached"), std::string::npos) << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
}

// A service may fail the level it confirmed when what it stands for goes, and confirm
// it again when it is back: each turn is the box's line.
TEST_F(Manager, AServiceThatFailsItsLevelLaterAndRecoversIsReported) {
    const std::string reason = m_dir.File("reason");
    // Written whole at once: the service never reads half a reason.
    const auto fail = [&](const std::string& text) {
        return fwk::cFile::WriteAtomic(reason, text.data(), text.size());
    };
    Start({}, "-fail-later " + reason);
    ASSERT_TRUE(WaitForOutput("scm: run level 3 reached")) << m_scm->Output();
    ASSERT_TRUE(fail("port taken"));
    ASSERT_TRUE(WaitForOutput("scm: run level 3 not reached: alpha failed run level 3: port taken"))
        << m_scm->Output();
    ASSERT_EQ(::unlink(reason.c_str()), 0);
    ASSERT_TRUE(WaitForOutput("scm: run level 3 reached", 2)) << m_scm->Output();
    ASSERT_TRUE(fail("port taken again"));
    EXPECT_TRUE(
        WaitForOutput("scm: run level 3 not reached: alpha failed run level 3: port taken again"))
        << m_scm->Output();
}

TEST_F(Manager, ATakenAccessPointStopsTheStart) {
    m_scm->Stop(SIGTERM, 10000);
    {
        cTakenPort own;
        m_sap = own.Sap();
        Start({});
        EXPECT_EQ(m_scm->Wait(10000), 1);
        EXPECT_NE(m_scm->Output().find("scm: cannot open the access point " + own.Sap() +
                                       ": is another box running? Nothing started."),
                  std::string::npos)
            << m_scm->Output();
    }
    m_sap = "127.0.0.1:" + std::to_string(fwktest::FreePort());
    cTakenPort alphas;
    Start({}, "-alpha.sap " + alphas.Sap());
    EXPECT_EQ(m_scm->Wait(10000), 1);
    EXPECT_NE(m_scm->Output().find("scm: the access point " + alphas.Sap() +
                                   " of alpha is taken: is another box running? Nothing started."),
              std::string::npos)
        << m_scm->Output();
    EXPECT_EQ(m_scm->Output().find("alpha level"), std::string::npos);
}

TEST_F(Manager, ACpuTheMachineLacksStopsTheStart) {
    m_scm->Stop(SIGTERM, 10000);
    std::ofstream(m_dir.File("cpu.conf"))
        << "cpu 1023\nprocess alpha ${bin}/scm_test_service -name alpha -scm.sap ${scm.sap}\n";
    fwktest::ChildProcess scm(fwktest::BinDir() + "/scm",
                              {"-config", m_dir.File("cpu.conf"), "-scm.sap", m_sap, "-trace.levels", "1"});
    EXPECT_EQ(scm.Wait(10000), 1);
    EXPECT_NE(scm.Output().find("scm: cannot run on CPU 1023: Invalid argument"), std::string::npos)
        << scm.Output();
    EXPECT_EQ(scm.Output().find("alpha level"), std::string::npos);
}

TEST_F(Manager, BindsEveryServiceToTheCpuItsLineNames) {
    const std::string allowed = fwktest::AllowedCpus(0);
    const std::string last = allowed.substr(allowed.rfind(',') + 1);
    // "here": the one CPU the manager starts on; a number: that CPU.
    for (const std::string& cpu : {std::string("here"), last}) {
        Start({}, "", "cpu " + cpu + "\n");
        ASSERT_TRUE(WaitForOutput("scm: run level 3 reached")) << m_scm->Output();
        const std::string cpus = fwktest::AllowedCpus(m_scm->Pid());
        EXPECT_EQ(cpus.find(','), std::string::npos) << cpu << ": " << cpus;
        if (cpu != "here") {
            EXPECT_EQ(cpus, cpu);
        }
        const std::vector<int> pids = Pids();
        ASSERT_EQ(pids.size(), 2u) << cpu;
        for (const int pid : pids) {
            EXPECT_EQ(fwktest::AllowedCpus(pid), cpus) << cpu;
        }
    }
}

TEST_F(Manager, SaysOnceHowTheWalkOfARestartedServiceEnded) {
    Start({"-scm.level-ms", "1500"}, "-once " + m_dir.File("alpha-started"));
    ASSERT_TRUE(WaitForOutput("scm: run level 3 reached")) << m_scm->Output();
    const std::vector<int> pids = Pids();
    ASSERT_EQ(pids.size(), 2u);
    ASSERT_EQ(::kill(pids[0], SIGKILL), 0);
    // Started again, alpha never confirms level 2.
    ASSERT_TRUE(WaitForOutput("scm: run level 3 not reached: alpha did not confirm run level 2"))
        << m_scm->Output();
    const std::string output = m_scm->Output();
    const std::size_t restart = output.find("alpha ended");
    EXPECT_EQ(output.find("run level 3", output.find("not reached", restart) + 1), std::string::npos)
        << "one line: " << output;
}

TEST_F(Manager, WaitsAMomentForAccessPointsThatAreStillBeingReleased) {
    m_scm->Stop(SIGTERM, 10000);
    auto own = std::make_unique<cTakenPort>();
    m_sap = own->Sap();
    Start({});
    // The ports of a box that is still ending come free a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    own.reset();
    EXPECT_TRUE(WaitForOutput("scm: run level 3 reached")) << m_scm->Output();
}

// A bus key kept elsewhere (a user without a writable home) is made there and serves
// every process the manager hands it to.
TEST_F(Manager, ABusKeyElsewhereServesEveryProcess) {
    m_scm->Stop(SIGTERM, 10000);
    std::ofstream(m_dir.File("box.conf"))
        << "runlevels 3\n"
           "process alpha ${bin}/scm_test_service -name alpha -scm.sap ${scm.sap} "
           "-bus.key-file ${bus.key-file}\n";
    ::mkdir(m_dir.File("keys").c_str(), 0700);
    fwktest::ChildProcess scm(fwktest::BinDir() + "/scm",
                              {"-config", m_dir.File("box.conf"), "-scm.sap", m_sap,
                               "-bus.key-file", m_dir.File("keys/bus.key"), "-trace.levels", "1"});
    EXPECT_TRUE(scm.WaitForOutput("scm: run level 3 reached", 1, 15000)) << scm.Output();
    struct stat key {};
    EXPECT_EQ(::stat(m_dir.File("keys/bus.key").c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
}

// A bus key the manager cannot have stops the box at once, before anything starts,
// with one line naming the key's file and why: no process would get past its hello.
struct UnusableKey {
    const char* name;
    // Makes the case in the folder; the key file's place.
    std::function<std::string(const fwktest::TempDir&)> place;
    // The reason, "{dir}" standing for the folder.
    std::string why;
};

void PrintTo(const UnusableKey& c, std::ostream* out) {
    *out << c.name;
}

class UnusableBusKey : public testing::TestWithParam<UnusableKey> {};

TEST_P(UnusableBusKey, StopsTheStartWithOneLine) {
    fwktest::TempDir dir;
    const std::string key = GetParam().place(dir);
    std::string why = GetParam().why;
    why.replace(why.find("{dir}"), 5, dir.Path());
    std::ofstream(dir.File("box.conf"))
        << "runlevels 3\nprocess alpha ${bin}/scm_test_service -name alpha -scm.sap ${scm.sap} "
           "-bus.key-file ${bus.key-file}\n";
    // Its standard error too: the line is all the manager says.
    fwktest::ChildProcess scm("/bin/sh",
                              {"-c", "exec \"$0\" \"$@\" 2>&1", fwktest::BinDir() + "/scm",
                               "-config", dir.File("box.conf"), "-scm.sap",
                               "127.0.0.1:" + std::to_string(fwktest::FreePort()), "-bus.key-file",
                               key, "-trace.levels", "0,1,2"});
    EXPECT_EQ(scm.Wait(10000), 1);
    EXPECT_EQ(scm.Output(), "scm: cannot use the bus key file " + key +
                                " (property bus.key-file): " + why + ". Nothing started.\n");
}

std::string KeyFile(const fwktest::TempDir& dir, const std::string& text, mode_t mode) {
    std::ofstream(dir.File("bus.key")) << text;
    ::chmod(dir.File("bus.key").c_str(), mode);
    return dir.File("bus.key");
}

const std::string kHexKey(64, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableBusKey,
    testing::Values(
        // As for a user without a writable home.
        UnusableKey{
            "ItsFolderCannotBeMade",
            [](const fwktest::TempDir& dir) { return dir.File("missing/loadcontrol/bus.key"); },
            "folder cannot be made: No such file or directory: {dir}/missing/loadcontrol"},
        UnusableKey{"ItIsAFolder",
                    [](const fwktest::TempDir& dir) {
                        ::mkdir(dir.File("bus.key").c_str(), 0700);
                        return dir.File("bus.key");
                    },
                    "is no file: {dir}/bus.key"},
        UnusableKey{"OthersMayReadIt",
                    [](const fwktest::TempDir& dir) { return KeyFile(dir, kHexKey + "\n", 0644); },
                    "is not the user's alone (owner and mode 0600 required): {dir}/bus.key"},
        UnusableKey{"ItIsCutShort",
                    [](const fwktest::TempDir& dir) { return KeyFile(dir, "abc\n", 0600); },
                    "is cut short: {dir}/bus.key"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
