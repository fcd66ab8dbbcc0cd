// The message loop in one process: timers on the test clock, sinks and the
// service's map, child processes, the calendar.
#include "fwk/cClock.h"
#include "fwk/cMessageSink.h"
#include "fwk/cProcess.h"
#include "fwk/cService.h"
#include "fwk/cTimer.h"
#include "fwk/s_basic_int.h"
#include "fwk/sCalendar.h"
#include "fwktest/HeldClock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Keeps the types of the messages that reach the service in order of arrival, so that a test can
// compare the whole sequence at once.
class cRecorder : public fwk::cService {
public:
    void InitMessageMap() override {
        // Types without an entry of their own, such as "FAST" or "CREATED", arrive through this
        // one.
        AddEntry("_DEFAULT_", &cRecorder::Record, nullptr);
        AddEntry("SYSTEM::SIGNAL-INT", &cRecorder::Record, nullptr);
    }
    // An error text is appended after a colon; without one the type stands alone.
    void Record(fwk::cMsg& msg) { seen.push_back(msg.GetType() + (msg.GetErrorText().empty() ? "" : ":" + msg.GetErrorText())); }
    std::vector<std::string> seen;
};

class cSinkRecorder : public fwk::cMessageSink {
public:
    // The sink holds a reference to the caller's list, which must therefore outlive it.
    cSinkRecorder(fwk::cService* service, std::vector<std::string>& seen) : cMessageSink(service, "recorder"), m_seen(seen) {}
    bool ProcessMsg(fwk::cMsg& msg) override {
        m_seen.push_back("sink " + msg.GetType() + " " + msg.GetTid().ToString(""));
        return true;
    }

private:
    std::vector<std::string>& m_seen;
};

class Loop : public testing::Test {
protected:
    cRecorder m_service;
    // Declared after the service because it is built from it, and members are built in the order
    // of their declaration.
    fwktest::HeldClock clock{m_service, 1000000};
};

// From the start, FAST is due at 100, CYCLE at 250 and again at 500, SLOW at 300. The steps reach
// 99, 100, 250, 300 and 550, so the last one passes exactly one more CYCLE.
TEST_F(Loop, TimersFireInOrderOfTheirDueTime) {
    fwk::cTimer slow(&m_service, false);
    fwk::cTimer fast(&m_service, false);
    fwk::cTimer cyclic(&m_service, true);
    slow.Start(300, "SLOW");
    fast.Start(100, "FAST");
    cyclic.Start(250, "CYCLE");

    clock.Pass(99);
    EXPECT_TRUE(m_service.seen.empty());
    clock.Pass(1);
    clock.Pass(150);
    clock.Pass(50);
    clock.Pass(250);
    EXPECT_EQ(m_service.seen, (std::vector<std::string>{"FAST", "CYCLE", "SLOW", "CYCLE"}));
    EXPECT_FALSE(slow.IsRunning());
    EXPECT_TRUE(cyclic.IsRunning());

    cyclic.Stop();
    clock.Pass(1000);
    EXPECT_EQ(m_service.seen.size(), 4u);
}

TEST_F(Loop, RestartingATimerStartsItOver) {
    fwk::cTimer timer(&m_service, false);
    timer.Start(100, "FIRST");
    clock.Pass(60);
    // Started at 60, the timer is now due at 1060. The next step reaches 120, beyond the 100 of
    // the first start, and must stay silent; the 940 after it lands exactly on 1060.
    timer.StartSec(1, "SECOND");
    clock.Pass(60);
    EXPECT_TRUE(m_service.seen.empty());
    clock.Pass(940);
    EXPECT_EQ(m_service.seen, (std::vector<std::string>{"SECOND"}));
}

TEST_F(Loop, TimerMessagesGoToTheirSinkWithTheTimersTid) {
    std::vector<std::string> seen;
    cSinkRecorder sink(&m_service, seen);
    fwk::cTimer timer(&m_service, false, &sink);
    const fwk::s_uuid tid = fwk::s_uuid::Create();
    timer.SetTid(tid);
    timer.Start(2000, "SMGWDATA::TRANSACTION-TIMEOUT");
    clock.Pass(2000);
    EXPECT_EQ(seen, (std::vector<std::string>{"sink SMGWDATA::TRANSACTION-TIMEOUT " + tid.ToString("")}));
    // A timer with a sink bypasses the service's map altogether.
    EXPECT_TRUE(m_service.seen.empty());
}

TEST_F(Loop, SignalsArriveAsMessagesAndEndTheLoop) {
    ::kill(::getpid(), SIGTERM);
    // The number of rounds is bounded, so a signal that never arrives fails the test instead of
    // hanging it. SIGTERM is reported under the same type as an interrupt.
    for (int i = 0; i < 100 && m_service.seen.empty(); ++i) {
        m_service.RunOnce(50);
    }
    EXPECT_EQ(m_service.seen, (std::vector<std::string>{"SYSTEM::SIGNAL-INT"}));
    EXPECT_TRUE(m_service.IsExiting());
}

TEST(Process, RunsWithoutAShellAndReportsItsEnd) {
    cRecorder service;
    fwk::cProcess process(&service);
    // A shell would run the second word; an argument list hands it to echo as text.
    ASSERT_TRUE(process.Exec("/bin/sh", {"-c", "exit 3", "; exit 9"}, "CREATED", "ERROR", "EXIT"));
    EXPECT_TRUE(process.IsRunning());
    // A second start is refused while the first program runs, and it leaves no message: only
    // CREATED and EXIT are seen below.
    EXPECT_FALSE(process.Exec("/bin/true", {}, "CREATED", "ERROR", "EXIT"));
    for (int i = 0; i < 200 && process.IsRunning(); ++i) {
        service.RunOnce(50);
    }
    EXPECT_EQ(service.seen, (std::vector<std::string>{"CREATED", "EXIT"}));

    fwk::cProcess missing(&service);
    // Exec returns true even for a missing program; the failure comes as the error message,
    // already delivered when Exec returns.
    ASSERT_TRUE(missing.Exec("/no/such/program", {}, "CREATED", "ERROR", "EXIT"));
    EXPECT_EQ(service.seen.back(), "ERROR:/no/such/program: No such file or directory");
}

// Gone, or ended and not yet reaped by whoever took it over.
bool Ended(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, name, state;
    // The fields are split at spaces, so this works only for a program whose name has none, as
    // with "(sleep)".
    return !(stat >> pidField >> name >> state) || state == "Z";
}

// A program that hangs after starting one of its own: Kill reaches that one too only
// when the program leads a process group of its own.
TEST(Process, KillEndsWhatTheProgramStartedWhenItLeadsItsOwnGroup) {
    for (const bool own : {true, false}) {
        cRecorder service;
        fwk::cProcess process(&service);
        process.SetOwnGroup(own);
        int output[2];
        ASSERT_EQ(::pipe(output), 0);
        process.SetOutput(output[1], -1);
        // The shell starts one sleep in the background, prints its pid and then becomes a second
        // sleep. The process started here thus has a child that outlives a kill aimed at it alone.
        ASSERT_TRUE(process.Exec("/bin/sh", {"-c", "sleep 60 & echo $!; exec sleep 60"}, "CREATED", "ERROR", "EXIT"));
        ::close(output[1]);
        char text[32] = {};
        // Waits until the pid is printed, so the background program exists before Kill is called.
        ASSERT_GT(::read(output[0], text, sizeof text - 1), 0);
        ::close(output[0]);
        const int started = std::atoi(text);
        ASSERT_GT(started, 0);
        EXPECT_TRUE(process.Kill(SIGKILL));
        for (int i = 0; i < 200 && process.IsRunning(); ++i) {
            service.RunOnce(50);
        }
        EXPECT_FALSE(process.IsRunning());
        bool ended = false;
        // The background program is no child of this process and cannot be waited for, so its
        // state is polled, for about two seconds. Without its own group the loop runs to the end.
        for (int i = 0; i < 100 && !(ended = Ended(started)); ++i) {
            ::usleep(20000);
        }
        EXPECT_EQ(ended, own) << (own ? "its own group" : "the caller's group");
        ::kill(started, SIGKILL);
    }
}

TEST(Calendar, ReadsLocalTimesAndRefusesDaysThatDoNotExist) {
    // Local time equals UTC from here on, which makes the expected seconds and the offset +00:00
    // independent of the machine. The C library takes over the new TZ through tzset.
    setenv("TZ", "UTC", 1);
    tzset();
    fwk::sCalendar calendar;
    std::string error;
    ASSERT_TRUE(calendar.FromLocalString("2026-12-17T00:00:00", error));
    EXPECT_EQ(calendar.GetUtcSeconds(), 1797465600);
    EXPECT_EQ(calendar.LocalString(true), "2026-12-17T00:00:00+00:00");
    EXPECT_EQ(calendar.UTCString(true), "2026-12-17T00:00:00Z");
    // A day that does not exist is refused rather than carried over into March. A date without a
    // time, a trailing character and another notation are refused too.
    for (const char* text : {"2026-02-31T00:00:00", "2026-12-17", "2026-12-17T00:00:00x", "17.12.2026"}) {
        EXPECT_FALSE(calendar.FromLocalString(text, error)) << text;
    }
    // The 123 milliseconds are dropped, not rounded into the seconds.
    fwk::cClock::Set(1797465600123LL);
    EXPECT_EQ(fwk::sCalendar::FromNow().GetLocalSeconds(), 1797465600);
    fwk::cClock::Release();
}

} // namespace
