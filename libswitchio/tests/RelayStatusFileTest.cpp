// The status file of a relay in system directory 1: its bytes, save and load, the clock
// record beside it that brings times back in their clock, and a save that fails or is
// refused.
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
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <limits>

using switchIO::RelayStatus;
using switchIO::RelaySwitchState;
using switchtest::TraceLog;

namespace {

std::string PathOf(const std::string& relay) {
    return sysk::GetSystemDir(1) + "/" + relay + ".dat";
}
std::string RecordOf(const std::string& relay) {
    return PathOf(relay) + ".clock";
}
std::string Bytes(const std::string& path) {
    fwk::cData data;
    fwk::cFile::ReadAll(path, data);
    return data.ToByteString();
}
void Put(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(fwk::cFile::WriteAtomic(path, bytes.data(), bytes.size()));
}

RelaySwitchState* NewState(switchIO::RelaisCommandEnum command, unsigned char priority,
                           long long delayMs) {
    auto* state = new RelaySwitchState(command);
    state->SetPriority(priority);
    state->SetActivationDelay(fwk::cTime::FromMilliSeconds(delayMs));
    state->SetDuration(fwk::cTime::FromMilliSeconds(60000));
    return state;
}

class StatusFile : public testing::Test {
protected:
    StatusFile() { fwk::fwkProperties().SetStringForKey("sysk.root", m_root.Path()); }
    ~StatusFile() override { fwk::fwkProperties().RemoveKey("sysk.root"); }

    static std::vector<std::string> DataFiles() {
        std::vector<std::string> names;
        DIR* dir = opendir(sysk::GetSystemDir(1).c_str());
        for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                names.push_back(entry->d_name);
            }
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

    fwktest::TempDir m_root;
    switchtest::ManualClock m_clock;
    switchtest::BootIdFile m_boot;
    TraceLog m_traces;
};

constexpr long long kHour = 3600000;

// A value's bytes, least significant first, as fwktest::Hex writes them.
std::string LittleEndian(unsigned long long value, int bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (int i = 0; i < bytes; ++i, value >>= 8) {
        hex += std::string(" ") + kDigits[(value >> 4) & 0xF] + kDigits[value & 0xF];
    }
    return hex;
}

// The version 1 form of a switch state, each field with its version header: command
// (32 bits), priority (8), end and activation time (milliseconds, 64), infinite (8).
std::string StateForm(int command, int priority, long long endMs, long long activationMs,
                      bool infinite) {
    return " 01 00" + LittleEndian(static_cast<unsigned>(command), 4) + " 01 00" +
           LittleEndian(static_cast<unsigned>(priority), 1) + " 01 00" +
           LittleEndian(static_cast<unsigned long long>(endMs), 8) + " 01 00" +
           LittleEndian(static_cast<unsigned long long>(activationMs), 8) + " 01 00" +
           LittleEndian(infinite ? 1 : 0, 1);
}

// A register's form: the count (32 bits with its header), then the states.
std::string RegisterForm(const std::vector<std::string>& states) {
    std::string hex = " 01 00" + LittleEndian(states.size(), 4);
    for (const std::string& state : states) {
        hex += state;
    }
    return hex;
}

// The file of a status as the previous release writes and reads it: the version header
// 1, the relay name, the actual state, the save-tables flag and, when it is set, the
// active and then the delayed register.
struct FileLayout {
    const char* name;
    std::function<RelayStatus()> make;
    bool saveTables;
    std::function<std::string()> hex;
};

void PrintTo(const FileLayout& c, std::ostream* out) {
    *out << c.name;
}

class StatusFileBytes : public StatusFile, public testing::WithParamInterface<FileLayout> {};

// The file holds exactly that form, is read back to the same bytes, and a reader refuses
// it under another version; the clock record beside it is a file of its own.
TEST_P(StatusFileBytes, HoldTheVersion1FormThatThePreviousReleaseReads) {
    const RelayStatus status = GetParam().make();
    ASSERT_TRUE(status.Save(GetParam().saveTables));
    const std::string file = Bytes(PathOf(board::RelaisNameText(status.GetRelayName())));
    fwk::cSerializeBuffer bytes(file.data(), file.size());
    EXPECT_EQ(fwktest::Hex(bytes), "01 00" + GetParam().hex());

    RelayStatus read;
    ASSERT_TRUE(read.Deserialize(bytes));
    EXPECT_EQ(bytes.Remaining(), 0u);
    read.SetSaveTables(GetParam().saveTables);
    fwk::cSerializeBuffer again;
    ASSERT_TRUE(read.Serialize(again));
    EXPECT_EQ(fwktest::Hex(again), fwktest::Hex(bytes));

    for (const char* version : {"00", "02", "FF"}) {
        fwk::cSerializeBuffer other = fwktest::FromHex(version + fwktest::Hex(bytes).substr(2));
        RelayStatus refused;
        EXPECT_FALSE(refused.Deserialize(other)) << "version " << version;
        EXPECT_EQ(refused.GetRelayName(), board::relay_none);
    }
}

const long long kStart = switchtest::ManualClock::kStartMs;

INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusFileBytes,
    testing::Values(
        FileLayout{"name_and_actual_state",
                   [] {
                       RelayStatus status(board::relay_s2);
                       RelaySwitchState actual(switchIO::command_on);
                       actual.SetPriority(4);
                       status.SetActualState(&actual);
                       status.SetRelaySwitchState(NewState(switchIO::command_off, 1, 0));
                       return status;
                   },
                   false,
                   [] {
                       return " 01 00" + LittleEndian(board::relay_s2, 4) +
                              StateForm(switchIO::command_on, 4, 0, 0, true) + " 01 00 00";
                   }},
        FileLayout{"empty_registers", [] { return RelayStatus(board::relay_w1); }, true,
                   [] {
                       return " 01 00" + LittleEndian(board::relay_w1, 4) +
                              StateForm(switchIO::command_off, 0, 0, 0, true) + " 01 00 01" +
                              RegisterForm({}) + RegisterForm({});
                   }},
        FileLayout{
            "active_then_delayed",
            [] {
                RelayStatus status(board::relay_w2);
                status.SetRelaySwitchState(NewState(switchIO::command_on, 3, 0));
                status.SetRelaySwitchState(NewState(switchIO::command_on, 1, 0));
                status.SetRelaySwitchState(NewState(switchIO::command_discard, 2, 5000));
                return status;
            },
            true,
            [] {
                return " 01 00" + LittleEndian(board::relay_w2, 4) +
                       StateForm(switchIO::command_off, 0, 0, 0, true) + " 01 00 01" +
                       RegisterForm(
                           {StateForm(switchIO::command_on, 3, kStart + 60000, kStart, false),
                            StateForm(switchIO::command_on, 1, kStart + 60000, kStart, false)}) +
                       RegisterForm({StateForm(switchIO::command_discard, 2, kStart + 60000,
                                               kStart + 5000, false)});
            }}),
    [](const testing::TestParamInfo<FileLayout>& info) { return info.param.name; });

// The end time of the status's one active state.
long long EndOf(const RelayStatus& status) {
    return status.GetActualActiveState()->GetEndTime().ToMilliSeconds();
}

void StepClock(long long ms) {
    fwk::cClock::Set(fwk::cClock::NowMs() + ms);
}

// What comes between saving a status and loading it again: a restart of the relay
// manager, with the wall clock stepped meanwhile, a boot, or a crash between the writes
// of the status file and its clock record.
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

// Saved in this boot, the times are this clock's: a step the wall clock took while
// nobody held them moves them at the load, and later steps move them too. From another
// boot, where the boot cannot be told, or where the record beside the file is not the
// one written with it, they are taken as they are, absolute: never moved by a step that
// does not belong to them.
TEST_P(StatusFileClock, TimesComeBackInTheClockOfTheirBoot) {
    RelayStatus status(board::relay_s1);
    status.SetRelaySwitchState(NewState(switchIO::command_on, 2, 0));
    ASSERT_TRUE(status.Save(true));
    const long long savedEnd = EndOf(status);

    GetParam().between(m_boot);
    RelayStatus loaded(board::relay_s1);
    EXPECT_EQ(loaded.Load(), RelayStatus::Loaded::whole);
    ASSERT_NE(loaded.GetActualActiveState(), nullptr);
    EXPECT_EQ(loaded.GetActualActiveState()->GetPriority(), 2);
    EXPECT_EQ(EndOf(loaded), savedEnd + GetParam().movedAtLoadMs);
    EXPECT_EQ(TraceLog::HasId("SERVICE", "523"), GetParam().movedAtLoadMs != 0);

    loaded.FollowClock(kHour, 0);
    EXPECT_EQ(EndOf(loaded),
              savedEnd + GetParam().movedAtLoadMs + (GetParam().movesLater ? kHour : 0));
}

// The relay's status saved again with one more command (priority 1), as a later save of
// the relay manager writes it.
void SaveAgain() {
    RelayStatus status(board::relay_s1);
    status.Load();
    status.SetRelaySwitchState(NewState(switchIO::command_off, 1, 0));
    ASSERT_TRUE(status.Save(true));
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, StatusFileClock,
    testing::Values(LoadCase{"same_boot",
                             [](const switchtest::BootIdFile&) { fwk::cClock::Advance(30000); }, 0,
                             true},
                    LoadCase{"same_boot_stepped_forward",
                             [](const switchtest::BootIdFile&) { StepClock(kHour); }, kHour, true},
                    LoadCase{"same_boot_stepped_back",
                             [](const switchtest::BootIdFile&) { StepClock(-kHour); }, -kHour,
                             true},
                    // NTP's slewing moves the clock by less than a step: nothing moves.
                    LoadCase{"same_boot_slewed",
                             [](const switchtest::BootIdFile&) { StepClock(999); }, 0, true},
                    LoadCase{"other_boot",
                             [](const switchtest::BootIdFile& boot) {
                                 boot.Boot("boot-2");
                                 StepClock(kHour);
                             },
                             0, false},
                    LoadCase{"boot_id_unreadable",
                             [](const switchtest::BootIdFile& boot) {
                                 boot.Remove();
                                 StepClock(kHour);
                             },
                             0, false},
                    // Killed between the two writes of a later save: the status file is new, its
                    // record the one of the save before.
                    LoadCase{"status_file_new_record_old",
                             [](const switchtest::BootIdFile&) {
                                 const std::string record = Bytes(RecordOf("relay_s1"));
                                 SaveAgain();
                                 Put(RecordOf("relay_s1"), record);
                                 StepClock(kHour);
                             },
                             0, false},
                    // The reverse: the record is of a later save, the status file of the one before
                    // (as a release that keeps no record leaves them after writing the file).
                    LoadCase{"record_new_status_file_old",
                             [](const switchtest::BootIdFile&) {
                                 const std::string file = Bytes(PathOf("relay_s1"));
                                 SaveAgain();
                                 Put(PathOf("relay_s1"), file);
                                 StepClock(-kHour);
                             },
                             0, false},
                    // Killed while writing the record over the one before.
                    LoadCase{"record_written_in_part",
                             [](const switchtest::BootIdFile&) {
                                 const std::string before = Bytes(RecordOf("relay_s1"));
                                 SaveAgain();
                                 const std::string after = Bytes(RecordOf("relay_s1"));
                                 const std::size_t half = after.size() / 2;
                                 Put(RecordOf("relay_s1"),
                                     after.substr(0, half) + before.substr(half));
                                 StepClock(kHour);
                             },
                             0, false},
                    LoadCase{"record_missing",
                             [](const switchtest::BootIdFile&) {
                                 fwk::cFile::Delete(RecordOf("relay_s1"));
                                 StepClock(kHour);
                             },
                             0, false},
                    LoadCase{"record_cut_short",
                             [](const switchtest::BootIdFile&) {
                                 const std::string record = Bytes(RecordOf("relay_s1"));
                                 Put(RecordOf("relay_s1"), record.substr(0, record.size() - 1));
                                 StepClock(kHour);
                             },
                             0, false},
                    LoadCase{"record_with_a_byte_more",
                             [](const switchtest::BootIdFile&) {
                                 Put(RecordOf("relay_s1"), Bytes(RecordOf("relay_s1")) + '\0');
                                 StepClock(kHour);
                             },
                             0, false}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// A file without a clock record, as the previous release writes it, is read as it was:
// its times absolute. Saved again, they stay so: a later restart of this boot moves none
// of them for a step, while a state given since does move.
TEST_F(StatusFile, AFileWithoutItsClockRecordIsReadWithItsTimesAsTheyAreAndKeepsThemSo) {
    const long long end = kStart + 60000;
    const std::string written =
        "01 00 01 00" + LittleEndian(board::relay_w1, 4) +
        StateForm(switchIO::command_on, 3, end, kStart, false) + " 01 00 01" +
        RegisterForm({StateForm(switchIO::command_on, 3, end, kStart, false)}) + RegisterForm({});
    const fwk::cSerializeBuffer bytes = fwktest::FromHex(written);
    ASSERT_TRUE(fwk::cFile::WriteAtomic(PathOf("relay_w1"), bytes.Data(), bytes.Size()));

    RelayStatus loaded(board::relay_w1);
    EXPECT_EQ(loaded.Load(), RelayStatus::Loaded::whole);
    ASSERT_NE(loaded.GetActualActiveState(), nullptr);
    EXPECT_EQ(EndOf(loaded), end);
    EXPECT_EQ(loaded.GetActualState()->GetRelayCommand(), switchIO::command_on);
    EXPECT_FALSE(TraceLog::HasId("SERVICE", "513"));

    loaded.SetRelaySwitchState(NewState(switchIO::command_off, 1, 0));
    const long long givenEnd = kStart + 60000;
    ASSERT_TRUE(loaded.Save(true));
    EXPECT_EQ(Bytes(PathOf("relay_w1")).substr(0, 2), std::string("\x01\x00", 2));
    StepClock(kHour);
    RelayStatus again(board::relay_w1);
    again.Load();
    EXPECT_EQ(EndOf(again), end) << "the state of the file without record, as it was";
    RelayStatus below;
    below = again;
    below.RemoveSwitchState(static_cast<signed char>(3));
    EXPECT_EQ(EndOf(below), givenEnd + kHour) << "the state given in this boot moved";
}

// The record names the states of its clock by priority: loaded into a status that holds
// a state of such a priority already, the file's state is dropped and the held one, of
// its own clock, is not moved again.
TEST_F(StatusFile, ALoadMovesOnlyTheStatesItAdds) {
    RelayStatus status(board::relay_s2);
    status.SetRelaySwitchState(NewState(switchIO::command_on, 2, 0));
    ASSERT_TRUE(status.Save(true));
    StepClock(kHour);

    RelayStatus loaded(board::relay_s2);
    loaded.SetRelaySwitchState(NewState(switchIO::command_off, 2, 0));
    const long long heldEnd = EndOf(loaded);
    loaded.Load();
    EXPECT_EQ(loaded.GetActualActiveState()->GetRelayCommand(), switchIO::command_off);
    EXPECT_EQ(EndOf(loaded), heldEnd);
}

TEST_F(StatusFile, SaveWithTablesAndLoadBringBackEverything) {
    RelayStatus status(board::relay_w1);
    status.SetRelaySwitchState(NewState(switchIO::command_on, 3, 0));
    status.SetRelaySwitchState(NewState(switchIO::command_off, 1, 5000));
    status.Save(true);
    ASSERT_TRUE(fwk::cFile::Exists(PathOf("relay_w1")));
    EXPECT_EQ(DataFiles(), (std::vector<std::string>{"relay_w1.dat", "relay_w1.dat.clock"}));
    for (const std::string& path : {PathOf("relay_w1"), RecordOf("relay_w1")}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    }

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
    EXPECT_EQ(status.Load(), RelayStatus::Loaded::none);
    ASSERT_TRUE(fwk::cFile::WriteAtomic(PathOf("relay_s1"), "", 0));
    EXPECT_EQ(status.Load(), RelayStatus::Loaded::none);
    EXPECT_EQ(status.GetActualState()->GetRelayCommand(), switchIO::command_off);
    EXPECT_EQ(TraceLog::Entries().size(), 4u) << "only the progress traces";
}

// A damaged file: what it held before the damage is read, the rest is not, and the load
// says whether the damage came before the commands or within them.
struct Damage {
    const char* name;
    std::function<std::string(const std::string&)> damage; // from the whole file's bytes
    RelayStatus::Loaded loaded;
    switchIO::RelaisCommandEnum actual; // the actual state's command after the load
    bool commandKept;                   // the active state read before the damage
};

void PrintTo(const Damage& c, std::ostream* out) {
    *out << c.name;
}

class DamagedStatusFile : public StatusFile, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedStatusFile, LoadsWhatItHoldsBeforeTheDamageAndTraces) {
    RelayStatus status(board::relay_w2);
    RelaySwitchState actual(switchIO::command_on);
    status.SetActualState(&actual);
    status.SetRelaySwitchState(NewState(switchIO::command_on, 2, 0));
    status.SetRelaySwitchState(NewState(switchIO::command_on, 1, 5000));
    ASSERT_TRUE(status.Save(true));
    const std::string damaged = GetParam().damage(Bytes(PathOf("relay_w2")));
    Put(PathOf("relay_w2"), damaged);

    RelayStatus loaded(board::relay_w2);
    EXPECT_EQ(loaded.Load(), GetParam().loaded);
    EXPECT_EQ(loaded.GetActualState()->GetRelayCommand(), GetParam().actual);
    EXPECT_EQ(loaded.GetActualActiveState() != nullptr, GetParam().commandKept);
    EXPECT_TRUE(TraceLog::Has("SERVICE 513 1 Deserialization of relay_w2 Status failed"));
}

// Header 2, name 6, a state 32, the flag 3 bytes; a register's count 6.
constexpr std::size_t kUpToTheFlag = 2 + 6 + 32 + 3;

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedStatusFile,
    testing::Values(
        Damage{"other_version", [](const std::string& b) { return "\x02" + b.substr(1); },
               RelayStatus::Loaded::state, switchIO::command_off, false},
        Damage{"cut_in_the_actual_state",
               [](const std::string& b) { return b.substr(0, 2 + 6 + 10); },
               RelayStatus::Loaded::state, switchIO::command_on, false},
        Damage{"cut_after_the_flag", [](const std::string& b) { return b.substr(0, kUpToTheFlag); },
               RelayStatus::Loaded::commands, switchIO::command_on, false},
        Damage{"cut_in_the_delayed_register",
               [](const std::string& b) { return b.substr(0, kUpToTheFlag + 6 + 32 + 6 + 8); },
               RelayStatus::Loaded::commands, switchIO::command_on, true},
        // A form that ends only past what any status file holds: the load reads no
        // further than that.
        Damage{"longer_than_any_status_file",
               [](const std::string& b) {
                   const std::string state = b.substr(kUpToTheFlag + 6, 32);
                   const unsigned count = 100 * 1024 / 32;
                   std::string form = b.substr(0, kUpToTheFlag) + std::string("\x01\x00", 2);
                   for (int i = 0; i < 4; ++i) {
                       form += static_cast<char>((count >> (8 * i)) & 0xFF);
                   }
                   for (unsigned i = 0; i < count; ++i) {
                       form += state;
                   }
                   return form + std::string("\x01\x00\x00\x00\x00\x00", 6);
               },
               RelayStatus::Loaded::commands, switchIO::command_on, true}),
    [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

// A record of this boot whose offset or times are damaged yet belong to the status bytes:
// an offset no clock can have is no step to go by, and a time moved past the range stays
// at its end.
struct DamagedClock {
    const char* name;
    long long offsetMs; // the offset the record names
    long long endMs;    // the end time of the file's one state, of the record's clock
    long long readEndMs;
};

void PrintTo(const DamagedClock& c, std::ostream* out) {
    *out << c.name;
}

class DamagedClockRecord : public StatusFile, public testing::WithParamInterface<DamagedClock> {};

TEST_P(DamagedClockRecord, MovesNoTimePastTheRange) {
    const std::string file =
        "01 00 01 00" + LittleEndian(board::relay_s2, 4) +
        StateForm(switchIO::command_off, 0, 0, 0, true) + " 01 00 01" +
        RegisterForm({StateForm(switchIO::command_on, 2, GetParam().endMs, 0, false)}) +
        RegisterForm({});
    const fwk::cSerializeBuffer bytes = fwktest::FromHex(file);
    ASSERT_TRUE(fwk::cFile::WriteAtomic(PathOf("relay_s2"), bytes.Data(), bytes.Size()));
    switchIO::StatusClock record;
    record.bootId = switchIO::BootId();
    record.offsetMs = GetParam().offsetMs;
    record.active = {2};
    ASSERT_TRUE(record.Write(RecordOf("relay_s2"), bytes.Data(), bytes.Size()));

    RelayStatus read(board::relay_s2);
    EXPECT_EQ(read.Load(), RelayStatus::Loaded::whole);
    ASSERT_NE(read.GetActualActiveState(), nullptr);
    EXPECT_EQ(EndOf(read), GetParam().readEndMs);
}

INSTANTIATE_TEST_SUITE_P(
    Records, DamagedClockRecord,
    testing::Values(
        DamagedClock{"offset_below_any_clock", std::numeric_limits<long long>::min(), 60000, 60000},
        DamagedClock{"time_moved_below_the_range", std::numeric_limits<long long>::max(),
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
    EXPECT_EQ(DataFiles(), (std::vector<std::string>{"relay_s1.dat", "relay_s1.dat.clock"}))
        << "no temporary file left";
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
