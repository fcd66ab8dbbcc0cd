// Prints the round trip of a resource GET through the bus client, the processor's
// context check and the tree, with the processor in a second process.
//
//   kmb_roundtrip [-rounds N]
#include "TestTree.h"

#include "fwk/cPropertyList.h"
#include "fwk/fwk.h"
#include "fwk/s_list_iserialize.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"
#include "kmb/cKmbClient.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

double NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Runs in the forked child and never returns; _exit skips the destructors and exit handlers copied
// from the parent, so the temporary folder is left for the parent to remove.
[[noreturn]] void RunProcessor(unsigned short port, const std::string& root) {
    fwk::fwkProperties().SetStringForKey("sysk.root", root);
    kmbtest::TestHost host;
    if (!host.Init("kmbbench", port)) {
        _exit(1);
    }
    auto* processor = new kmb::cKmbProcessor(&host);
    std::string error;
    if (!processor->Start("", error)) {
        _exit(1);
    }
    host.ProcessMessages();
    _exit(0);
}

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    const int rounds = fwk::fwkProperties().GetArgInt32ForKey("rounds", 5000);
    fwktest::TempDir dir;
    const unsigned short port = fwktest::FreePort();
    // The port is chosen before the fork so that both sides know it, and the client is made after
    // it so that the child inherits no connection.
    const pid_t peer = fork();
    if (peer == 0) {
        RunProcessor(port, dir.Path());
    }
    int result = 0;
    {
        // The enclosing block ends the client's life before the processor is stopped and the
        // framework is shut down below.
        fwk::fwkProperties().SetStringForKey("kmbprocessor.sap",
                                             "127.0.0.1:" + std::to_string(port));
        kmbtest::ClientOwner owner;
        kmb::cKmbClient client(&owner);
        client.SetProtocol(&owner);
        client.Start();
        if (!fwktest::RunUntil(
                {&owner}, [&] { return client.IsConnected(); }, 10000)) {
            std::fprintf(stderr, "no processor\n");
            result = 1;
        }
        // The clock starts once the client is connected, which keeps the child's start-up out of
        // the figure.
        const double start = NowUs();
        for (int i = 0; i < rounds && result == 0; ++i) {
            fwk::s_list_iserialize* objects = nullptr;
            std::string error;
            if (!client.ProcessResourceSync("GET", "", nullptr, nullptr, &objects, error)) {
                std::fprintf(stderr, "GET failed: %s\n", error.c_str());
                result = 1;
            }
            // Released in each round, after a failed call too, so that the results do not pile up
            // over the run.
            if (objects != nullptr) {
                objects->Release();
            }
        }
        if (result == 0) {
            std::printf("%d resource GETs (the root node back)\n", rounds);
            // The mean over all rounds: 5000 rounds in 400000 us print 80.00.
            std::printf("GET round trip   %8.2f us\n", (NowUs() - start) / rounds);
        }
    }
    kill(peer, SIGTERM);
    // Waiting for the child leaves no zombie, and it has let go of the folder before dir is
    // destroyed on return.
    waitpid(peer, nullptr, 0);
    fwk::fwkDeinit(true);
    return result;
}
