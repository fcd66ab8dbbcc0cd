// The defaults file import: every input is a defaults file, imported into the
// processor's database inside a transaction that is rolled back afterwards, so each
// run starts from the factory data set. The database's folder goes when the run ends.
#include "TestTree.h"

#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwktest/TempDir.h"
#include "kmb/kmb.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Processor {
    Processor() {
        fwk::fwkProperties().SetStringForKey("sysk.root", dir.Path());
        processor = new kmb::cKmbProcessor(&host);
        std::string error;
        started = processor->Start("", error);
        // The processor lives to the end of the process, so its folder never goes
        // with it.
        Folder() = dir.Path();
        std::atexit([] { std::filesystem::remove_all(Folder()); });
    }
    static std::string& Folder() {
        static std::string folder;
        return folder;
    }
    fwktest::TempDir dir;
    kmbtest::TestHost host;
    kmb::cKmbProcessor* processor = nullptr;
    bool started = false;
    std::string file = dir.File("defaults.xml");
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Processor* one = new Processor;
    if (!one->started || !fwk::cFile::WriteAtomic(one->file, data, size)) {
        return 0;
    }
    one->processor->SqlTransactionBegin();
    std::string error;
    one->processor->CreateDefaults(one->file, error);
    one->processor->SqlTransactionRollback();
    return 0;
}
