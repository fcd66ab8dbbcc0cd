// The status file of a relay in system directory 1: save and load, the clock its times
// come back in, and a save that fails or is refused.
#include "TestSupport.h"

#include "switchio/RelayStatus.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwktest/Bytes.h"
#include "fwktest/TempDir.h"
#include "syskit/sysk.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <limits>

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
    switchtest::BootIdFile m_boot;
    TraceLog m_traces;
};

constexpr long long kHour = 3600000;

// The end time of the status's one active state.
long long EndOf(const RelayStatus& status) {
    return status.GetActualActiveState()->GetEndTime().ToMilliSeconds();
}

// What comes between saving a status and loading it again: a restart of the relay
// manager, with the wall clock stepped meanwhile, or a boot.
struct LoadCase {
    const char* name;
    std::function<void(const switchtest::BootIdFile&)> between;
    long long movedAtLoadMs; // how far the loaded end time moved
    bool movesLater;         // whether a later step of the wall clock moves it
};

void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

class StatusFileClock : public StatusFile, public testing::WithParamInterface<LoadCase> {};

// Written in this boot, the times are this clock's: a step the wall clock took while
// nobody held them moves them at the load, and later steps move them too. From another
// boot, or where the boot cannot be told, they are taken as they are, absolute.
TEST_P(StatusFileClock, TimesComeBackInTheClockOfTheirBoot) {
    RelayStatus status(board::relay_s1);
    status.SetRelaySwitchState(NewState(switchIO::command_on, 2, 0));
    ASSERT_TRUE(status.Save(true));
    const long long savedEnd = EndOf(status);

    GetParam().between(m_boot);
    RelayStatus loaded(board::relay_s1);
    loaded.Load();
    ASSERT_NE(loaded.GetActualActiveState(), nullptr);
    EXPECT_EQ(EndOf(loaded), savedEnd + GetParam().movedAtLoadMs);
    EXPECT_EQ(TraceLog::HasId("SERVICE", "523"), GetParam().movedAtLoadMs != 0);

    loaded.FollowClock(kHour, 0);
    EXPECT_EQ(EndOf(loaded),
              savedEnd + GetParam().movedAtLoadMs + (GetParam().movesLater ? kHour : 0));
}

void StepClock(long long ms) {
    fwk::cClock::Set(fwk::cClock::NowMs() + ms);
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, StatusFileClock,
    testing::Values(
        LoadCase{"same_boot", [](const switchtest::BootIdFile&) { fwk::cClock::Advance(30000); },
                 0, true},
        LoadCase{"same_boot_stepped_forward",
                 [](const switchtest::BootIdFile&) { StepClock(kHour); }, kHour, true},
        LoadCase{"same_boot_stepped_back",
                 [](const switchtest::BootIdFile&) { StepClock(-kHour); }, -kHour, true},
        // NTP's slewing moves the clock by less than a step: nothing moves.
        LoadCase{"same_boot_slewed", [](const switchtest::BootIdFile&) { StepClock(999); }, 0,
                 true},
        LoadCase{"other_boot",
                 [](const switchtest::BootIdFile& boot) {
                     boot.Boot("boot-2");
                     StepClock(kHour);
                 },
                 0, false},
        LoadCase{"boot_id_unreadable",
                 [](const switchtest::BootIdFile& boot) {
                     ::unlink(boot.Path().c_str());
                     StepClock(kHour);
                 },
                 0, false}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// A file written before the status file named its clock (version 1) is read as it was:
// its times absolute. Saved again, they stay so: a later restart of this boot moves none
// of them for a step, while a state given since does move.
// A value's bytes, least significant first, as fwktest::Hex writes them.
std::string LittleEndian(unsigned long long value, int bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (int i = 0; i < bytes; ++i, value >>= 8) {
        hex += std::string(" ") + kDigits[(value >> 4) & 0xF] + kDigits[value & 0xF];
    }
    return hex;
}

// A timed state of priority 3 in the version 1 form: command, priority, end, activation,
// infinite, each with its version header.
std::string Version1State(long long endMs, long long activationMs) {
    return " 01 00" + LittleEndian(switchIO::command_on, 4) + " 01 00" + LittleEndian(3, 1) +
           " 01 00" + LittleEndian(static_cast<unsigned long long>(endMs), 8) + " 01 00" +
           LittleEndian(static_cast<unsigned long long>(activationMs), 8) + " 01 00" +
           LittleEndian(0, 1);
}

// A file written before the status file named its clock (version 1) is read as it was:
// its times absolute. Saved again, they stay so: a later restart of this boot moves none
// of them for a step, while a state given since does move.
TEST_F(StatusFile, AVersion1FileIsReadWithItsTimesAsTheyAreAndKeepsThemSo) {
    const long long start = switchtest::ManualClock::kStartMs;
    const long long end = start + 60000;
    const std::string version1 = "01 00 01 00" + LittleEndian(board::relay_w1, 4) +
                                 Version1State(end, start) + " 01 00 01 01 00" +
                                 LittleEndian(1, 4) + Version1State(end, start) + " 01 00" +
                                 LittleEndian(0, 4);
    const fwk::cSerializeBuffer bytes = fwktest::FromHex(version1);
    ASSERT_TRUE(fwk::cFile::WriteAtomic(PathOf("relay_w1"), bytes.Data(), bytes.Size()));

    RelayStatus loaded(board::relay_w1);
    loaded.Load();
    ASSERT_NE(loaded.GetActualActiveState(), nullptr);
    EXPECT_EQ(EndOf(loaded), end);
    EXPECT_EQ(loaded.GetActualState()->GetRelayCommand(), switchIO::command_on);
    EXPECT_FALSE(TraceLog::HasId("SERVICE", "513"));

    loaded.SetRelaySwitchState(NewState(switchIO::command_off, 1, 0));
    const long long givenEnd = start + 60000;
    ASSERT_TRUE(loaded.Save(true));
    EXPECT_EQ(Bytes(PathOf("relay_w1")).substr(0, 2), std::string("\x02\x00", 2));
    StepClock(kHour);
    RelayStatus again(board::relay_w1);
    again.Load();
    EXPECT_EQ(EndOf(again), end) << "the version 1 state, as it was";
    RelayStatus below;
    below = again;
    below.RemoveSwitchState(static_cast<signed char>(3));
    EXPECT_EQ(EndOf(below), givenEnd + kHour) << "the state given in this boot moved";
}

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

// A form of this boot whose clock or times are damaged: an offset no clock can have is
// no step to go by, and a time moved past the range stays at its end.
struct DamagedClock {
    const char* name;
    long long offsetMs; // the offset the form names
    long long endMs;    // the end time of its one state, of the form's clock
    long long readEndMs;
};

void PrintTo(const DamagedClock& c, std::ostream* out) {
    *out << c.name;
}

class DamagedClockForm : public testing::TestWithParam<DamagedClock> {};

TEST_P(DamagedClockForm, MovesNoTimePastTheRange) {
    switchtest::ManualClock clock;
    switchtest::BootIdFile boot;
    // A state of the form's clock: command on, priority 2, the end, activation 0,
    // finite, flagged.
    fwk::cSerializeBuffer stateBytes = fwktest::FromHex(
        "01 00" + LittleEndian(switchIO::command_on, 4) + " 01 00 02 01 00" +
        LittleEndian(static_cast<unsigned long long>(GetParam().endMs), 8) + " 01 00" +
        LittleEndian(0, 8) + " 01 00 00 01 00 01");
    auto* state = new RelaySwitchState;
    ASSERT_TRUE(state->Deserialize(2, stateBytes));
    RelayStatus written(board::relay_s2);
    written.SetRelaySwitchState(state);
    written.FollowClock(0, GetParam().offsetMs);
    fwk::cSerializeBuffer form;
    ASSERT_TRUE(written.Serialize(form));

    form.Reset();
    RelayStatus read;
    ASSERT_TRUE(read.Deserialize(form));
    ASSERT_NE(read.GetActualActiveState(), nullptr);
    EXPECT_EQ(EndOf(read), GetParam().readEndMs);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DamagedClockForm,
    testing::Values(DamagedClock{"offset_below_any_clock", std::numeric_limits<long long>::min(),
                                 60000, 60000},
                    DamagedClock{"time_moved_below_the_range",
                                 std::numeric_limits<long long>::max(),
                                 std::numeric_limits<long long>::min() + 1,
                                 std::numeric_limits<long long>::min()}),
    [](const testing::TestParamInfo<DamagedClock>& info) { return info.param.name; });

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
