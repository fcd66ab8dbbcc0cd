// Runs the relay manager under the service control manager and prints how long a
// relay command takes to reach the simulated relay (from a switchctl run and from a
// relay client's send), and the relay manager's resident memory idle and after each
// 10,000 commands.
//
//   switchyard_bench [-rounds N] [-commands N]
#include "switchio/ISwitchClientProtocol.h"
#include "switchio/cSwitchClient.h"
#include "switchio/ccRelaisSwitchCommand.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/fwk.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Milliseconds on the monotonic clock, which setting the system time does not move. Only
// differences between two calls mean anything.
double NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A file that cannot be read gives an empty string, so a poll that starts before the relay file
// exists simply does not match yet and goes on.
std::string ReadText(const std::string& path) {
    fwk::cData data;
    return fwk::cFile::ReadAll(path, data) ? data.ToByteString() : "";
}

// Counts the switch responses, whatever they say, and ignores the other events. main polls `count`
// in its RunUntil conditions to learn how many of its commands have been answered.
class cAnswers : public switchClient::ISwitchClientProtocol {
public:
    void OnConnect(switchClient::cSwitchClient*) override {}
    void OnClose(switchClient::cSwitchClient*) override {}
    void OnError(switchClient::cSwitchClient*, const std::string&) override {}
    void OnRelaisSwitchResponse(switchClient::cSwitchClient*, const fwk::s_uuid&,
                                const switchIO::ccRelaisSwitchResponse&) override {
        ++count;
    }
    void OnRelaisSwitchStatusResponse(switchClient::cSwitchClient*, const fwk::s_uuid&,
                                      switchIO::ccRelaisSwitchStatusResponse&) override {}
    void OnRelaisConfigResponse(switchClient::cSwitchClient*, const fwk::s_uuid&,
                                switchIO::ccRelaisConfigResponse&) override {}
    void OnMagneticSensorStatusResponse(switchClient::cSwitchClient*, const fwk::s_uuid&,
                                        switchIO::ccMagneticSensorStatusResponse&) override {}
    void OnCleanSwtProfileNotify(switchClient::cSwitchClient*, const std::string&) override {}
    long count = 0;
};

// Sends one command for one relay and returns without waiting for the answer. Callers find out
// what became of it from the relay file or from cAnswers::count, and have to run the client's
// service meanwhile.
void Send(switchClient::cSwitchClient& client, int relay, bool on) {
    auto* command = new switchIO::ccRelaisSwitchCommand;
    auto* entry = new switchIO::ccRelaisSwitchCommand::SwitchCommand;
    entry->setRelaisName(static_cast<board::_RelaisNameEnum>(relay));
    entry->setRelaisCommand(on ? switchIO::command_on : switchIO::command_off);
    // Priority 1 and duration "inf" are also what main passes to switchctl, so both ways of
    // switching ask for the same thing.
    entry->setPriority(1);
    entry->setDuration("inf");
    command->AddSwitchCommand(entry);
    client.SendRelaisSwitchCommandAsync(fwk::s_uuid::Create(), command);
}

// Needs at least one time, since it reads the middle and the last element. The median is the upper
// middle one: of 20 times, the eleventh smallest.
void Report(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%-42s median %7.2f ms   max %7.2f ms   (%zu runs)\n", what,
                times[times.size() / 2], times.back(), times.size());
}

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    // At least one round, so that Report never gets an empty vector.
    const int rounds = std::max(1, fwk::fwkProperties().GetArgInt32ForKey("rounds", 20));
    const int commands = std::max(1, fwk::fwkProperties().GetArgInt32ForKey("commands", 10000));
    fwk::fwkProperties().SetStringForKey("trace.levels", "none");

    fwktest::TempDir dir;
    ::mkdir(dir.File("board").c_str(), 0755);
    const std::string bin = fwktest::BinDir();
    // The addresses are chosen here because several parties need the same ones: scm and switchyard
    // for scmSap, switchyard, switchctl and this program's own client for yardSap.
    const std::string scmSap = "127.0.0.1:" + std::to_string(fwktest::FreePort());
    const std::string yardSap = "127.0.0.1:" + std::to_string(fwktest::FreePort());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before scm is started on it.
    std::ofstream(dir.File("box.conf"))
        << "runlevels 20\nprocess switchyard " << bin << "/switchyard -scm.sap " << scmSap
        << " -switchyard.sap " << yardSap << " -log.sap 127.0.0.1:" << fwktest::FreePort()
        << " -sysk.root " << dir.Path() << " -board.dir " << dir.File("board")
        << " -trace.levels none -switchtable.cronfile " << dir.File("switchtable.cron")
        << " -switchtable.crondlog " << dir.File("crond.log")
        << " -switchtable.crontab /bin/true\n";
    fwktest::ChildProcess scm(bin + "/scm", {"-config", dir.File("box.conf"), "-scm.sap", scmSap,
                                             "-trace.levels", "none"});
    // The level waited for is the one box.conf lists in its first line.
    if (!scm.WaitForOutput("run level 20 reached", 1, 20000)) {
        std::fprintf(stderr, "switchyard_bench: the box did not come up (BOX_BIN_DIR=%s)\n",
                     bin.c_str());
        return 1;
    }
    // switchyard is a child of scm, not of this program, so its pid has to be looked up. All the
    // memory figures below are read from this one process.
    const int yardPid = fwktest::ChildPids(scm.Pid())["switchyard"];
    const std::string relayFile = dir.File("board/relay_s1");

    // From starting switchctl to the relay file's change.
    std::vector<double> toolTimes;
    for (int i = 0; i < rounds; ++i) {
        // On and off alternate so that each run has to change the file: run 0 waits for "1\n", run
        // 1 for "0\n". Asking twice for the same state would end the second wait at once.
        const std::string want = i % 2 == 0 ? "1\n" : "0\n";
        // Taken before the process is created, so the figure includes starting switchctl.
        const double start = NowMs();
        fwktest::ChildProcess tool(bin + "/switchctl",
                                   {"-command", "switch", "-name", "relay_s1", "-state",
                                    i % 2 == 0 ? "on" : "off", "-priority", "1", "-duration", "inf",
                                    "-switchyard.sap", yardSap, "-trace.levels", "none"});
        fwktest::WaitUntil([&] { return ReadText(relayFile) == want; }, 5000);
        toolTimes.push_back(NowMs() - start);
        // The time is already stored, so how long the tool takes to exit does not count.
        tool.Wait(5000);
    }

    // The client is given no address when it is built; this process's own property holds the one
    // that switchyard was started with.
    fwk::fwkProperties().SetStringForKey("switchyard.sap", yardSap);
    // The service and the answers are declared before the client that points to them, so they are
    // destroyed after it.
    fwk::cService host;
    cAnswers answers;
    switchClient::cSwitchClient client(&host);
    client.SetProtocol(&answers);
    client.Start();
    fwktest::RunUntil(
        {&host}, [&] { return client.IsConnected(); }, 5000);

    // From a relay client's send to the relay file's change.
    std::vector<double> sendTimes;
    // Ten times as many runs as for the tool, on one standing connection and without a process
    // start in each.
    for (int i = 0; i < rounds * 10; ++i) {
        const std::string want = i % 2 == 0 ? "1\n" : "0\n";
        const double start = NowMs();
        Send(client, board::relay_s1, i % 2 == 0);
        // The client lives in this process, so the wait has to run its service as well; the plain
        // WaitUntil above is enough for switchctl.
        fwktest::RunUntil(
            {&host}, [&] { return ReadText(relayFile) == want; }, 5000);
        sendTimes.push_back(NowMs() - start);
    }
    // An answer may come later than the file change. Collecting all of them here, 200 for 20
    // rounds, keeps late ones from being counted in the first batch below.
    fwktest::RunUntil(
        {&host}, [&] { return answers.count == rounds * 10; }, 5000);

    Report("switchctl run to relay file change", toolTimes);
    Report("relay client send to relay file change", sendTimes);
    std::printf("switchyard RSS idle                        %6ld kB\n", fwktest::ResidentKiB(yardPid));
    for (int batch = 1; batch <= 2; ++batch) {
        // `count` is never reset, so each batch measures its answers from where it began.
        const long before = answers.count;
        for (int i = 0; i < commands; ++i) {
            // Four relays in turn, off for each third command: relay 0 gets off, on, on at i = 0,
            // 4, 8, and then the pattern repeats.
            Send(client, i % 4, i % 3 != 0);
            // Keeps at most 100 commands in flight.
            if (i % 100 == 99) {
                // At i = 99 this waits for 100 answers to this batch, at i = 199 for 200.
                fwktest::RunUntil(
                    {&host}, [&] { return answers.count >= before + i + 1; }, 5000);
            }
        }
        // Picks up the rest when the count is no multiple of 100, such as the last 50 of 250, so
        // that the memory is read with the batch answered.
        fwktest::RunUntil(
            {&host}, [&] { return answers.count >= before + commands; }, 10000);
        std::printf("switchyard RSS after %d x %d commands     %6ld kB\n", batch, commands,
                    fwktest::ResidentKiB(yardPid));
    }
    client.Stop();
    fwk::fwkDeinit(true);
    return 0;
}
