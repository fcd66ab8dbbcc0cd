// Starts and stops the resource processor once, as a process of its own, so that a
// test can end it at any moment of a migration or a database's creation:
//
//   kmb_db_peer -sysk.root <folder> [-peer.defaults <file>] [-peer.convert-us <us>]
//
// Prints "started" or "failed: <reason>" and exits.
#include "DatabaseHost.h"

#include "fwk/cPropertyList.h"
#include "fwk/fwk.h"
#include "kmb/kmb.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Converts each row after a pause, so that a migration lasts long enough to be cut.
class SlowHost : public kmbtest::DatabaseHost {
public:
    bool ConvertStoredContent(const std::string& tag, fwk::cData& content, fwk::cData& signature,
                              fwk::cData& newContent, std::string& error) override {
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
        return DatabaseHost::ConvertStoredContent(tag, content, signature, newContent, error);
    }
    long pauseUs = 0;
};

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    kmb::kmbInit();
    int result = 1;
    {
        SlowHost host;
        host.pauseUs = std::stol(fwk::fwkProperties().GetStringForKey("peer.convert-us", "0"));
        auto* processor = new kmb::cKmbProcessor(&host);
        std::string error;
        if (processor->Start(fwk::fwkProperties().GetStringForKey("peer.defaults", ""), error)) {
            std::printf("started\n");
            result = 0;
        } else {
            std::printf("failed: %s\n", error.c_str());
        }
        std::fflush(stdout);
        processor->Stop(false);
        processor->Release();
    }
    kmb::kmbDeinit();
    fwk::fwkDeinit(true);
    return result;
}
