// The log service on the whole box as scripts/run-box.sh starts it, its store slow (each
// commit held as a busy disk would): killed outright in the middle of a write, it is
// started again by the manager and records the loss of every record that write held.
#include "peertest/AuditFile.h"
#include "peertest/HanBox.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>

#include <string>

namespace {

using peertest::HanBox;
using peertest::HanPeer;

// The number of records the running mark holds, or -1 while it says none.
long long Held(const std::string& mark) {
    fwk::cData bytes;
    if (!fwk::cFile::ReadAll(mark, bytes) || bytes.Size() < 10) {
        return -1;
    }
    const std::string text = bytes.ToByteString().substr(0, 10);
    return text.find_first_not_of("0123456789") == std::string::npos ? std::stoll(text) : -1;
}

// The number the newest loss record names ("holding at least <n> records"), or -1.
long long LossNamed(const std::string& path) {
    const std::string said = "holding at least ";
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    std::string record;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT record FROM records WHERE instr(record, CAST(?1 AS BLOB)) > 0 "
                           "ORDER BY id DESC LIMIT 1",
                           -1, &select, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(select, 1, said.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
        sqlite3_step(select) == SQLITE_ROW) {
        record.assign(static_cast<const char*>(sqlite3_column_blob(select, 0)),
                      static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    const std::size_t at = record.find(said);
    if (at == std::string::npos) {
        return -1;
    }
    const std::size_t digits = at + said.size();
    const std::size_t end = record.find_first_not_of("0123456789", digits);
    return end > digits && end != std::string::npos
               ? std::stoll(record.substr(digits, end - digits))
               : -1;
}

long long Stored(const std::string& path, const std::string& containing) {
    sqlite3* db = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        count = peertest::StoredAuditRecords(db, containing);
    }
    sqlite3_close(db);
    return count;
}

// A relay command whose audit record names its duration.
std::string SwitchRequest(const std::string& state, const std::string& duration) {
    return HanPeer::Request("POST", "/pux/kmb/cls/relays?method=relay-switch-all",
                            HanPeer::Envelope("<relay-switch-all><relay_s2 state=\"" + state +
                                              "\" priority=\"1\" duration=\"" + duration +
                                              "\" activationDelay=\"0s\"/></relay-switch-all>"));
}

// Ten relay commands of a HAN peer are answered while the log service is busy (their
// records wait in its connections, as they do while a slow write holds it); it then
// reads them and writes them in one commit, and is killed while that commit is held.
// After the manager has started it again, none of the ten is stored and the loss record
// names at least every record that commit held: exactly the number its mark held.
TEST(LogdOnTheBox, AKillDuringASlowWriteRecordsTheLossOfEveryRecordItHeld) {
    HanBox box;
    // Each commit held 1.5 s.
    ASSERT_TRUE(box.Up(BOX_CONF, {{"log", " -log.commit-delay-ms 1500"}})) << box.Output();
    const std::string audit = box.F("log/audit.sqldb");
    const std::string mark = audit + ".running";
    HanPeer peer(box, "admin");
    ASSERT_TRUE(peer.Connected());
    std::string body;
    ASSERT_EQ(peer.Exchange(SwitchRequest("on", "20m"), body), 201) << body;
    // Everything so far is stored: the service is idle.
    ASSERT_TRUE(peertest::AuditedWithin(audit, "Dauer: 20m", 30000));
    ASSERT_TRUE(fwktest::WaitUntil([&] { return Held(mark) == 0; }, 30000)) << Held(mark);

    const int logd = fwktest::ChildPids(box.Scm()->Pid())["logd"];
    ASSERT_GT(logd, 0);
    ASSERT_EQ(::kill(logd, SIGSTOP), 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(peer.Exchange(SwitchRequest(i % 2 == 0 ? "off" : "on", "10m"), body), 201)
            << body;
    }
    ASSERT_EQ(::kill(logd, SIGCONT), 0);
    long long held = -1;
    ASSERT_TRUE(fwktest::WaitUntil(
        [&] {
            held = Held(mark);
            return held >= 10;
        },
        15000))
        << held;
    ASSERT_EQ(::kill(logd, SIGKILL), 0);

    ASSERT_TRUE(fwktest::WaitUntil(
        [&] {
            return box.Output().find("scm: log ended (killed by signal 9)") != std::string::npos;
        },
        15000))
        << box.Output();
    ASSERT_TRUE(peertest::AuditedWithin(audit, "holding at least ", 30000)) << box.Output();
    EXPECT_EQ(LossNamed(audit), held);
    EXPECT_EQ(Stored(audit, "Dauer: 10m"), 0);
    EXPECT_EQ(Stored(audit, "Dauer: 20m"), 1);
}

} // namespace
