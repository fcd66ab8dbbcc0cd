// The relay manager as a process: under the service control manager with the log
// stand-in, driven by switchctl; and killed again and again while it saves the
// relays' status, which every time stays whole.
#include "FakePeer.h"
#include "RelayTestSupport.h"

#include "switchio/ISwitchClientProtocol.h"
#include "switchio/RelayStatus.h"
#include "switchio/cSwitchClient.h"
#include "switchio/ccRelaisSwitchCommand.h"
#include "switchio/ccRelaisSwitchResponse.h"
#include "switchio/ccRelaisSwitchStatusRequest.h"

#include "fwk/cClock.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSerializeBuffer.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "peertest/BoxConf.h"
#include "peertest/CryptPeer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <fstream>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace {

std::string Sap(unsigned short port) {
    return "127.0.0.1:" + std::to_string(port);
}

std::string ReadText(const std::string& path) {
    fwk::cData data;
    return fwk::cFile::ReadAll(path, data) ? data.ToByteString() : "";
}

// The scheduler's files in the test's folder; its crontab program installs nothing.
std::string SchedulerFiles(const fwktest::TempDir& dir) {
    return " -switchtable.cronfile " + dir.File("switchtable.cron") + " -switchtable.crondlog " +
           dir.File("crond.log") + " -switchtable.crontab /bin/true";
}

TEST(SwitchyardProcess, RunsInTheBoxAndSwitchctlSwitchesARelay) {
    fwktest::TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("board").c_str(), 0755), 0);
    const std::string scmSap = Sap(fwktest::FreePort());
    const std::string logSap = Sap(fwktest::FreePort());
    const std::string cryptSap = Sap(fwktest::FreePort());
    const std::string yardSap = Sap(fwktest::FreePort());
    // The box's own lines for the crypto and log stand-ins and the relay manager, on the
    // test's ports.
    peertest::BoxConf conf;
    std::string error;
    ASSERT_TRUE(peertest::SelectFromBoxConf(
        BOX_CONF,
        {{"bin", fwktest::BinDir()},
         {"scm.sap", scmSap},
         {"sysk.root", dir.Path()},
         {"board.dir", dir.File("board")}},
        {{"crypt",
          " -crypt.sap " + cryptSap + " -crypt.hash-iterations " + peertest::kTestHashIterations},
         {"log", " -log.sap " + logSap + " -crypt.sap " + cryptSap},
         {"switchyard", " -switchyard.sap " + yardSap + " -log.sap " + logSap +
                            " -bus.reconnect-ms 50" + SchedulerFiles(dir)}},
        conf, error))
        << error;
    std::ofstream(dir.File("box.conf")) << conf.text;
    fwktest::ChildProcess scm(fwktest::BinDir() + "/scm",
                              {"-config", dir.File("box.conf"), "-scm.sap", scmSap,
                               "-bus.reconnect-ms", "50", "-trace.levels", "1"});
    ASSERT_TRUE(scm.WaitForOutput("scm: run level " + std::to_string(conf.runLevels) + " reached",
                                  1, 20000))
        << scm.Output();
    EXPECT_EQ(ReadText(dir.File("board/relay_s1")), "0\n") << "run level 19 drove the relays";

    fwktest::ChildProcess on(fwktest::BinDir() + "/switchctl",
                             {"-command", "switch", "-name", "relay_s1", "-state", "on",
                              "-priority", "1", "-duration", "inf", "-switchyard.sap", yardSap,
                              "-trace.levels", "none"});
    EXPECT_EQ(on.Wait(10000), 0);
    EXPECT_TRUE(
        fwktest::WaitUntil([&] { return ReadText(dir.File("board/relay_s1")) == "1\n"; }, 5000));

    fwktest::ChildProcess power(fwktest::BinDir() + "/switchctl",
                                {"-command", "switch", "-name", "power_w", "-power", "100",
                                 "-priority", "2", "-duration", "inf", "-switchyard.sap", yardSap,
                                 "-trace.levels", "none"});
    EXPECT_EQ(power.Wait(10000), 0);
    EXPECT_TRUE(
        fwktest::WaitUntil([&] { return ReadText(dir.File("board/relay_w2")) == "1\n"; }, 5000));
    EXPECT_EQ(ReadText(dir.File("board/relay_w1")), "0\n");

    EXPECT_EQ(scm.Stop(SIGTERM, 15000), 0) << scm.Output();
    // The shutdown saved each relay's status and drove the default shutdown state.
    EXPECT_EQ(ReadText(dir.File("board/relay_s1")), "0\n");
    const std::string saved = ReadText(dir.File("data/relay_s1.dat"));
    fwk::cSerializeBuffer buffer(reinterpret_cast<const unsigned char*>(saved.data()),
                                 saved.size());
    switchIO::RelayStatus status;
    ASSERT_TRUE(status.Deserialize(buffer));
    EXPECT_EQ(status.GetActualState()->GetRelayCommand(), switchIO::command_on)
        << "as applied in operation";
}

// The clock library that lets a process run on a clock of the test's choosing; the
// tests that need it are skipped where the package is not installed.
constexpr char kFakeTime[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// The relay manager alone, the fake peer its service control manager and a switch
// client on its port; the properties the test sets go with it, whichever way it ends.
class SwitchyardAlone : public testing::Test {
protected:
    // The relay manager with the test's folders; with a `fakeTimeFile`, on the wall
    // clock that file sets (its monotonic clock runs true). The words of `more` follow
    // the usual ones.
    fwktest::ChildProcess Start(const std::string& fakeTimeFile = "",
                                const std::vector<std::string>& more = {}) {
        std::vector<std::string> words = {
            "-scm.sap", peer.Sap(), "-switchyard.sap", Sap(yardPort), "-log.sap",
            Sap(fwktest::FreePort()), "-sysk.root", root, "-board.dir", dir.File("board"),
            "-trace.levels", "none", "-bus.reconnect-ms", "20", "-switchtable.cronfile",
            dir.File("switchtable.cron"), "-switchtable.crondlog", dir.File("crond.log"),
            "-switchtable.crontab", "/bin/true"};
        words.insert(words.end(), more.begin(), more.end());
        if (fakeTimeFile.empty()) {
            return fwktest::ChildProcess(fwktest::BinDir() + "/switchyard", words);
        }
        words.insert(words.begin(),
                     {std::string("LD_PRELOAD=") + kFakeTime,
                      "FAKETIME_TIMESTAMP_FILE=" + fakeTimeFile, "FAKETIME_NO_CACHE=1",
                      "DONT_FAKE_MONOTONIC=1",
                      // A sanitized build checks that its runtime is loaded first.
                      "ASAN_OPTIONS=verify_asan_link_order=0", fwktest::BinDir() + "/switchyard"});
        return fwktest::ChildProcess("/usr/bin/env", words);
    }

    // A sanitized process's start and answers on a loaded machine: generous, and each
    // wait ends once its state comes.
    static constexpr int kWaitMs = 30000;

    // A started relay manager connected and `levels` confirmed.
    bool Up(const std::vector<int>& levels) {
        peer.confirmed.clear();
        if (!fwktest::RunUntil({&peer}, [&] { return peer.Connected("scmClient"); }, kWaitMs)) {
            return false;
        }
        for (const int level : levels) {
            if (!peer.RunLevel(level)) {
                return false;
            }
        }
        return fwktest::RunUntil(
            {&peer}, [&] { return peer.confirmed.size() >= levels.size(); }, kWaitMs);
    }

    // Waits for the started client's connection.
    bool ClientConnected() {
        return fwktest::RunUntil({&peer}, [&] { return client.IsConnected(); }, kWaitMs);
    }

    // Waits until a stopped relay manager's connection is gone.
    bool Down() {
        return fwktest::RunUntil({&peer}, [&] { return !peer.Connected("scmClient"); }, kWaitMs);
    }

    // Set before the client reads them, removed after the test.
    struct Properties {
        explicit Properties(unsigned short port) {
            fwk::fwkProperties().SetStringForKey("switchyard.sap", Sap(port));
            fwk::fwkProperties().SetStringForKey("bus.reconnect-ms", "20");
        }
        ~Properties() {
            for (const char* key :
                 {"switchyard.sap", "bus.reconnect-ms", "switchio.boot-id-file", "sysk.root"}) {
                fwk::fwkProperties().RemoveKey(key);
            }
        }
    };

    fwktest::TempDir dir;
    // The relay manager's state folder.
    std::string root = dir.Path();
    switchyardtest::FakePeer peer;
    const unsigned short yardPort = fwktest::FreePort();
    Properties properties{yardPort};
    switchyardtest::SwitchAnswers answers;
    switchClient::cSwitchClient client{&peer};

    void SetUp() override { client.SetProtocol(&answers); }
};

// A relay manager stopped before its relays started keeps its hands off their files:
// the status saved by an earlier run comes back at the next start.
TEST_F(SwitchyardAlone, AStopBeforeTheRelaysStartLeavesTheirStatusFiles) {
    fwk::fwkProperties().SetStringForKey("sysk.root", dir.Path());
    ASSERT_EQ(::mkdir(dir.File("data").c_str(), 0755), 0);
    switchIO::RelayStatus saved(board::relay_w2);
    switchIO::RelaySwitchState on(switchIO::command_on);
    saved.SetActualState(&on);
    saved.Save(true);
    fwk::fwkProperties().RemoveKey("sysk.root");
    const std::string before = ReadText(dir.File("data/relay_w2.dat"));
    ASSERT_FALSE(before.empty());

    for (const int level : {5, 19}) {
        fwktest::ChildProcess yard = Start();
        ASSERT_TRUE(Up({level}));
        if (level == 19) {
            EXPECT_EQ(ReadText(dir.File("board/relay_w2")), "1\n") << "restored at level 19";
        }
        EXPECT_EQ(yard.Stop(SIGTERM, 10000), 0);
        ASSERT_TRUE(Down());
        if (level == 5) {
            EXPECT_EQ(ReadText(dir.File("data/relay_w2.dat")), before) << "stopped at level 5";
        }
    }
}

TEST_F(SwitchyardAlone, StatusFilesStayWholeWhenKilledWhileSaving) {
    std::mt19937 random(12345);
    const char* const names[] = {"relay_s1", "relay_s2", "relay_w1", "relay_w2"};

    for (int round = 0; round < 15; ++round) {
        fwktest::ChildProcess yard = Start();
        ASSERT_TRUE(Up({19}));
        client.Start();
        ASSERT_TRUE(ClientConnected());
        // Commands that change the outputs and registers, so each one is saved,
        // until the kill comes at some point in the stream.
        const int commands = 20 + static_cast<int>(random() % 200);
        answers.answers = 0;
        for (int i = 0; i < commands; ++i) {
            auto* command = new switchIO::ccRelaisSwitchCommand;
            auto* entry = new switchIO::ccRelaisSwitchCommand::SwitchCommand;
            entry->setRelaisName(static_cast<board::_RelaisNameEnum>(i % 4));
            entry->setRelaisCommand(i % 3 == 0 ? switchIO::command_off : switchIO::command_on);
            entry->setPriority(static_cast<unsigned char>(i % 5));
            entry->setDuration(i % 2 == 0 ? "inf" : "1h");
            command->AddSwitchCommand(entry);
            client.SendRelaisSwitchCommandAsync(fwk::s_uuid::Create(), command);
            while (peer.RunOnce(0)) {
            }
        }
        fwktest::RunUntil(
            {&peer}, [&] { return answers.answers >= commands / 2; }, 5000);
        EXPECT_EQ(yard.Stop(SIGKILL, 5000), -SIGKILL);
        client.Stop();
        ASSERT_TRUE(Down());
        EXPECT_GT(answers.answers, 0) << "round " << round;

        for (int relay = 0; relay < 4; ++relay) {
            const std::string path = dir.Path() + "/data/" + names[relay] + ".dat";
            fwk::cData data;
            ASSERT_TRUE(fwk::cFile::ReadAll(path, data)) << path;
            fwk::cSerializeBuffer buffer(data.Data(), data.Size());
            switchIO::RelayStatus status;
            EXPECT_TRUE(status.Deserialize(buffer)) << path << " in round " << round;
            EXPECT_EQ(static_cast<int>(status.GetRelayName()), relay);
        }
    }
}

// The relay manager boots with its wall clock at 1970 (its monotonic clock runs true)
// and takes commands; then its time is set. A command given at 1970 runs its hour from
// when it was given; a state loaded from the status file, timed before the power cut (in
// another boot), keeps its end; an infinite state's end stays unset, as the status answer
// shows it.
TEST_F(SwitchyardAlone, AClockSetAfterABootAt1970MovesOnlyTheTimesGivenSince) {
    if (!fwk::cFile::Exists(kFakeTime)) {
        GTEST_SKIP() << kFakeTime << " is not installed (Debian package libfaketime)";
    }
    constexpr long long kHour = 3600000;
    const long long savedEnd = [&] {
        fwk::fwkProperties().SetStringForKey("sysk.root", dir.Path());
        switchIO::RelayStatus saved(board::relay_w1);
        auto* state = new switchIO::RelaySwitchState(switchIO::command_on);
        state->SetPriority(2);
        state->SetActivationDelay(fwk::cTime::FromMilliSeconds(0));
        state->SetDuration(fwk::cTime::FromMilliSeconds(2 * kHour));
        const long long end = state->GetEndTime().ToMilliSeconds();
        saved.SetRelaySwitchState(state);
        saved.SetActualState(state);
        EXPECT_TRUE(saved.Save(true));
        fwk::fwkProperties().RemoveKey("sysk.root");
        return end;
    }();
    // The relay manager's wall clock stands this far behind: about 1970-01-01T00:05Z.
    const long long behindSec = fwk::cClock::NowMs() / 1000 - 300;
    std::ofstream(dir.File("faketime")) << "-" << behindSec << "\n";

    std::ofstream(dir.File("boot_id")) << "the-boot-after-the-power-cut\n";

    fwktest::ChildProcess yard =
        Start(dir.File("faketime"), {"-switchio.boot-id-file", dir.File("boot_id")});
    ASSERT_TRUE(Up({19, 20}));
    client.Start();
    ASSERT_TRUE(ClientConnected());
    auto* command = new switchIO::ccRelaisSwitchCommand;
    for (const auto& [relay, duration] :
         {std::pair<board::_RelaisNameEnum, const char*>{board::relay_s1, "1h"},
          {board::relay_s2, "inf"}}) {
        auto* entry = new switchIO::ccRelaisSwitchCommand::SwitchCommand;
        entry->setRelaisName(relay);
        entry->setRelaisCommand(switchIO::command_on);
        entry->setPriority(1);
        entry->setDuration(duration);
        command->AddSwitchCommand(entry);
    }
    const long long givenAt = fwk::cClock::NowMs();
    client.SendRelaisSwitchCommandAsync(fwk::s_uuid::Create(), command);
    ASSERT_TRUE(fwktest::RunUntil(
        {&peer}, [&] { return answers.answers == 1; }, 10000));
    EXPECT_EQ(answers.entries, (std::vector<std::string>{"accepted ", "accepted "}));

    // The time is set; the relay manager notices at its next cycle.
    std::ofstream(dir.File("faketime")) << "+0\n";
    std::map<int, long long> ends;
    const auto statusShowsTheStep = [&] {
        auto* request = new switchIO::ccRelaisSwitchStatusRequest;
        for (const auto relay : {board::relay_s1, board::relay_s2, board::relay_w1}) {
            request->setRelaisName(relay);
        }
        answers.statuses.clear();
        client.GetRelaisSwitchStatusAsync(fwk::s_uuid::Create(), request);
        fwktest::RunUntil(
            {&peer}, [&] { return !answers.statuses.empty(); }, 5000);
        for (const switchIO::RelayStatus& status : answers.statuses) {
            const switchIO::RelaySwitchState* active = status.GetActualActiveState();
            ends[status.GetRelayName()] =
                active != nullptr ? active->GetEndTime().ToMilliSeconds() : -1;
        }
        return ends[board::relay_s1] > savedEnd - 2 * kHour;
    };
    ASSERT_TRUE(fwktest::WaitUntil(statusShowsTheStep, 10000)) << ends[board::relay_s1];
    // Within the time the test took between its clock readings and the relay manager's.
    EXPECT_NEAR(static_cast<double>(ends[board::relay_s1]), static_cast<double>(givenAt + kHour),
                5000.0)
        << "an hour after it was given";
    EXPECT_EQ(ends[board::relay_s2], 0) << "infinite: no end time";
    EXPECT_EQ(ends[board::relay_w1], savedEnd) << "as loaded";
    client.Stop();
    EXPECT_EQ(yard.Stop(SIGTERM, 10000), 0);
}

// The relay manager is killed after a timed and a delayed command, and its wall clock
// steps an hour forward before it is started again, as the service control manager
// would, in the same boot (the boot id is the system's own). It moves what it loads by
// the step: the timed command stays on for the rest of its time, the delayed one waits
// for its own.
TEST_F(SwitchyardAlone, AStepWhileTheRelayManagerIsDownMovesTheTimesItLoads) {
    if (!fwk::cFile::Exists(kFakeTime)) {
        GTEST_SKIP() << kFakeTime << " is not installed (Debian package libfaketime)";
    }
    constexpr long long kHour = 3600000;
    std::ofstream(dir.File("faketime")) << "+0\n";
    client.Start();
    // Activation and end of relay_s1's and relay_s2's states.
    const auto times = [&] {
        auto* request = new switchIO::ccRelaisSwitchStatusRequest;
        request->setRelaisName(board::relay_s1);
        request->setRelaisName(board::relay_s2);
        answers.statuses.clear();
        client.GetRelaisSwitchStatusAsync(fwk::s_uuid::Create(), request);
        fwktest::RunUntil({&peer}, [&] { return answers.statuses.size() == 2; }, 5000);
        std::vector<std::pair<long long, long long>> found;
        for (const switchIO::RelayStatus& status : answers.statuses) {
            found.push_back(switchyardtest::StateTimes(status));
        }
        return found;
    };

    std::vector<std::pair<long long, long long>> before;
    {
        fwktest::ChildProcess killed = Start(dir.File("faketime"));
        ASSERT_TRUE(Up({19, 20}));
        ASSERT_TRUE(ClientConnected());
        auto* command = new switchIO::ccRelaisSwitchCommand;
        for (const auto& [relay, duration, delay] :
             {std::tuple<board::_RelaisNameEnum, const char*, const char*>{board::relay_s1, "5m",
                                                                          ""},
              {board::relay_s2, "inf", "10m"}}) {
            auto* entry = new switchIO::ccRelaisSwitchCommand::SwitchCommand;
            entry->setRelaisName(relay);
            entry->setRelaisCommand(switchIO::command_on);
            entry->setPriority(1);
            entry->setDuration(duration);
            entry->setActivationDelay(delay);
            command->AddSwitchCommand(entry);
        }
        client.SendRelaisSwitchCommandAsync(fwk::s_uuid::Create(), command);
        ASSERT_TRUE(fwktest::RunUntil({&peer}, [&] { return answers.answers == 1; }, 10000));
        EXPECT_EQ(answers.entries, (std::vector<std::string>{"accepted ", "accepted "}));
        before = times();
        ASSERT_EQ(before.size(), 2u);
        EXPECT_EQ(killed.Stop(SIGKILL, 5000), -SIGKILL);
    }
    ASSERT_TRUE(Down());
    std::ofstream(dir.File("faketime")) << "+3600\n";
    fwktest::ChildProcess yard = Start(dir.File("faketime"));
    ASSERT_TRUE(Up({19, 20}));
    ASSERT_TRUE(ClientConnected());
    const auto after = times();
    ASSERT_EQ(after.size(), 2u);
    // Within what NTP's slewing and the two processes' clock readings leave.
    EXPECT_NEAR(static_cast<double>(after[0].second),
                static_cast<double>(before[0].second + kHour), 1000.0)
        << "the timed command ends an hour later in the new clock";
    EXPECT_NEAR(static_cast<double>(after[1].first),
                static_cast<double>(before[1].first + kHour), 1000.0)
        << "the delayed command begins an hour later in the new clock";
    EXPECT_EQ(ReadText(dir.File("board/relay_s1")), "1\n") << "still on";
    EXPECT_EQ(ReadText(dir.File("board/relay_s2")), "0\n") << "still waiting";

    client.Stop();
    EXPECT_EQ(yard.Stop(SIGTERM, 10000), 0);
}

// A small file system of its own for the box's state folder, gone with the object.
class SmallFileSystem {
public:
    explicit SmallFileSystem(std::string path) : m_path(std::move(path)) {
        ::mkdir(m_path.c_str(), 0755);
        if (::mount("tmpfs", m_path.c_str(), "tmpfs", 0, "size=64k") == 0) {
            m_mounted = true;
        } else {
            m_why = std::strerror(errno);
        }
    }
    ~SmallFileSystem() {
        if (m_mounted) {
            ::umount2(m_path.c_str(), MNT_DETACH);
        }
    }
    bool Mounted() const { return m_mounted; }
    const std::string& Why() const { return m_why; }
    // Fills it to the last byte; false when it did not fill.
    bool Fill() {
        std::ofstream filler(m_path + "/filler", std::ios::binary);
        const std::string chunk(4096, 'x');
        for (int i = 0; i < 1000 && filler.write(chunk.data(), static_cast<std::streamsize>(chunk.size())); ++i) {
            filler.flush();
        }
        return !filler;
    }
    void Free() { ::unlink((m_path + "/filler").c_str()); }

private:
    std::string m_path;
    bool m_mounted = false;
    std::string m_why;
};

// The state folder is full when a command comes: the command is answered as not kept;
// once space returns the state is saved without a further command, so it survives a
// kill of the relay manager.
TEST_F(SwitchyardAlone, ACommandAcceptedOnAFullDiskIsToldOrKept) {
    SmallFileSystem state(dir.File("sys"));
    if (!state.Mounted()) {
        GTEST_SKIP() << "no small file system can be mounted here (" << state.Why()
                     << "): the full-disk case is not run";
    }
    ASSERT_EQ(::mkdir(dir.File("sys/data").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.File("board").c_str(), 0755), 0);
    root = dir.File("sys");
    {
        fwktest::ChildProcess yard = Start();
        ASSERT_TRUE(Up({19, 20}));
        ASSERT_TRUE(state.Fill());
        client.Start();
        ASSERT_TRUE(ClientConnected());
        auto* command = new switchIO::ccRelaisSwitchCommand;
        auto* entry = new switchIO::ccRelaisSwitchCommand::SwitchCommand;
        entry->setRelaisName(board::relay_s1);
        entry->setRelaisCommand(switchIO::command_on);
        entry->setPriority(1);
        entry->setDuration("inf");
        command->AddSwitchCommand(entry);
        client.SendRelaisSwitchCommandAsync(fwk::s_uuid::Create(), command);
        ASSERT_TRUE(fwktest::RunUntil({&peer}, [&] { return answers.answers == 1; }, 10000));
        EXPECT_EQ(answers.entries,
                  std::vector<std::string>{"accepted status not saved, not kept over a restart"});
        EXPECT_EQ(ReadText(dir.File("board/relay_s1")), "1\n");

        // Space returns; no further command comes.
        state.Free();
        EXPECT_TRUE(fwktest::WaitUntil(
            [&] {
                fwk::cData data;
                switchIO::RelayStatus saved;
                if (!fwk::cFile::ReadAll(dir.File("sys/data/relay_s1.dat"), data)) {
                    return false;
                }
                fwk::cSerializeBuffer bytes(data.Data(), data.Size());
                return saved.Deserialize(bytes) &&
                       saved.GetActualState()->GetRelayCommand() == switchIO::command_on;
            },
            10000));
        client.Stop();
        EXPECT_EQ(yard.Stop(SIGKILL, 5000), -SIGKILL);
    }
    ASSERT_TRUE(Down());
    std::ofstream(dir.File("board/relay_s1")) << "0\n"; // the power went with it

    fwktest::ChildProcess yard = Start();
    ASSERT_TRUE(Up({19}));
    EXPECT_TRUE(fwktest::WaitUntil([&] { return ReadText(dir.File("board/relay_s1")) == "1\n"; }, 5000))
        << "the command survived the restart";
}

} // namespace
