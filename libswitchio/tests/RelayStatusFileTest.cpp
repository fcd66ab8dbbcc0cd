// The status file of a relay in system directory 1: save and load, and a save that
// fails or is refused.
#include "TestSupport.h"

#include "switchio/RelayStatus.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwktest/TempDir.h"
#include "syskit/sysk.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>

#include <csignal>

using switchIO::RelayStatus;
using switchIO::RelaySwitchState;
using switchtest::TraceLog;

namespace {

class StatusFile : public testing::Test {
protected:
    StatusFile() { fwk::fwkProperties().SetStringForKey("sysk.root", m_root.Path()); }
    ~StatusFile() override { fwk::fwkProperties().RemoveKey("sysk.root"); }

    static std::string PathOf(const std::string& relay) {
        return sysk::GetSystemDir(1) + "/" + relay + ".dat";
    }
    static std::string Bytes(const std::string& path) {
        fwk::cData data;
        fwk::cFile::ReadAll(path, data);
        return data.ToByteString();
    }
    static std::vector<std::string> DataFiles() {
        std::vector<std::string> names;
        DIR* dir = opendir(sysk::GetSystemDir(1).c_str());
        for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                names.push_back(entry->d_name);
            }
        }
        closedir(dir);
        return names;
    }
    static RelaySwitchState* NewState(switchIO::RelaisCommandEnum command, unsigned char priority,
                                      long long delayMs) {
        auto* state = new RelaySwitchState(command);
        state->SetPriority(priority);
        state->SetActivationDelay(fwk::cTime::FromMilliSeconds(delayMs));
        state->SetDuration(fwk::cTime::FromMilliSeconds(60000));
        return state;
    }

    fwktest::TempDir m_root;
    switchtest::ManualClock m_clock;
    TraceLog m_traces;
};

TEST_F(StatusFile, SaveWithTablesAndLoadBringBackEverything) {
    RelayStatus status(board::relay_w1);
    status.SetRelaySwitchState(NewState(switchIO::command_on, 3, 0));
    status.SetRelaySwitchState(NewState(switchIO::command_off, 1, 5000));
    status.Save(true);
    ASSERT_TRUE(fwk::cFile::Exists(PathOf("relay_w1")));

    TraceLog::Entries().clear();
    RelayStatus loaded;
    loaded.SetRelayName(board::relay_w1);
    EXPECT_EQ(loaded.ToString("SI"), status.ToString("SI"));
    EXPECT_EQ(TraceLog::Entries(),
              (std::vector<std::string>{"SERVICE 520 0 RelayStatus::load called",
                                        "SERVICE 521 0 filename=" + PathOf("relay_w1")}));
}

TEST_F(StatusFile, SaveWithoutTablesKeepsTheLoadedRegistersAndSetsTheFlagBack) {
    RelayStatus status(board::relay_s2);
    status.SetRelaySwitchState(NewState(switchIO::command_on, 3, 0));
    RelaySwitchState actual(switchIO::command_on);
    status.SetActualState(&actual);
    status.Save(false);

    RelayStatus loaded(board::relay_s2);
    loaded.SetRelaySwitchState(NewState(switchIO::command_discard, 1, 0));
    loaded.Load();
    EXPECT_EQ(loaded.GetActualState()->GetRelayCommand(), switchIO::command_on);
    ASSERT_NE(loaded.GetActualActiveState(), nullptr);
    EXPECT_EQ(loaded.GetActualActiveState()->GetPriority(), 1) << "registers as they were";
    EXPECT_FALSE(TraceLog::HasId("SERVICE", "513"));

    // The flag is set again: the next byte form carries the registers.
    fwk::cSerializeBuffer buffer;
    status.Serialize(buffer);
    EXPECT_GT(buffer.Size(), Bytes(PathOf("relay_s2")).size());
}

TEST_F(StatusFile, MissingOrEmptyFileChangesNothing) {
    RelayStatus status(board::relay_s1);
    status.Load();
    ASSERT_TRUE(fwk::cFile::WriteAtomic(PathOf("relay_s1"), "", 0));
    status.Load();
    EXPECT_EQ(status.GetActualState()->GetRelayCommand(), switchIO::command_off);
    EXPECT_EQ(TraceLog::Entries().size(), 4u) << "only the progress traces";
}

TEST_F(StatusFile, FileCutShortLoadsWhatItHoldsAndTraces) {
    RelayStatus status(board::relay_w2);
    RelaySwitchState actual(switchIO::command_on);
    status.SetActualState(&actual);
    status.SetRelaySwitchState(NewState(switchIO::command_on, 2, 0));
    status.Save(true);
    const std::string whole = Bytes(PathOf("relay_w2"));
    // Up to the flag: name and actual state, no registers.
    const std::string cut = whole.substr(0, 2 + 6 + 32 + 3 + 4);
    ASSERT_TRUE(fwk::cFile::WriteAtomic(PathOf("relay_w2"), cut.data(), cut.size()));

    RelayStatus loaded;
    loaded.SetRelayName(board::relay_w2);
    EXPECT_EQ(loaded.GetActualState()->GetRelayCommand(), switchIO::command_on);
    EXPECT_EQ(loaded.GetActualActiveState(), nullptr);
    EXPECT_TRUE(TraceLog::Has("SERVICE 513 1 Deserialization of relay_w2 Status failed"));
}

// Lets writes beyond a few bytes fail, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_saved{};
    void (*m_previousHandler)(int);
};

TEST_F(StatusFile, FailedSaveLeavesThePreviousFileWhole) {
    RelayStatus status(board::relay_s1);
    status.SetRelaySwitchState(NewState(switchIO::command_on, 4, 0));
    status.Save(true);
    const std::string before = Bytes(PathOf("relay_s1"));

    status.SetRelaySwitchState(NewState(switchIO::command_off, 2, 0));
    {
        FileSizeLimit limit(8);
        status.Save(true);
    }
    EXPECT_TRUE(TraceLog::Has("SERVICE 510 1 open file relay_s1.dat failed"));
    EXPECT_EQ(Bytes(PathOf("relay_s1")), before);
    EXPECT_EQ(DataFiles(), std::vector<std::string>{"relay_s1.dat"}) << "no temporary file left";
}

TEST_F(StatusFile, NameOutsideTheRelayTableHasNoFile) {
    RelayStatus status(static_cast<board::_RelaisNameEnum>(9));
    status.Save(true);
    status.SetRelayName(static_cast<board::_RelaisNameEnum>(-1));
    EXPECT_TRUE(TraceLog::Has("SERVICE 512 1 no status file for relay name 9"));
    EXPECT_TRUE(TraceLog::Has("SERVICE 522 1 no status file for relay name -1"));
    EXPECT_FALSE(TraceLog::HasId("SERVICE", "521"));
    EXPECT_TRUE(DataFiles().empty());
}

} // namespace
