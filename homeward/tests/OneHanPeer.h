// The whole box from the box configuration as the HAN attack tests start it, once per
// test suite, with the administrator whose requests must all succeed, each within a
// bound, while an attack runs, and the attacks' own helpers.
#pragma once

#include "fwktest/Process.h"
#include "peertest/AuditFile.h"
#include "peertest/HanBox.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

inline const char* const kAttacker = "127.0.0.2";
// What one answer to the administrator (its connection, handshake and request) may
// take while an attack runs: generous for nine sanitized processes on a loaded
// machine, far below the box's answer deadline and a client's patience.
inline constexpr int kBoundMs = 10000;
inline const char* const kStatus = "/pux/kmb/cls/relays?method=relay-status-all";
inline const char* const kSwitch = "/pux/kmb/cls/relays?method=relay-switch-all";

inline std::string Switch(const std::string& relay, const std::string& state,
                          const std::string& priority) {
    return "<relay-switch-all><" + relay + " state=\"" + state + "\" priority=\"" + priority +
           "\" duration=\"inf\" activationDelay=\"0s\"/></relay-switch-all>";
}

inline long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs `attack` in `threads` threads, each over and over, until the object ends; each
// thread gives it its index.
class Attack {
public:
    Attack(int threads, std::function<void()> attack)
        : Attack(threads, [attack](int) { attack(); }) {}
    Attack(int threads, std::function<void(int)> attack) {
        for (int i = 0; i < threads; ++i) {
            m_threads.emplace_back([this, attack, i] {
                while (!m_stop) {
                    attack(i);
                }
            });
        }
        // Let it take hold before the administrator starts.
        ::usleep(300000);
    }
    ~Attack() {
        m_stop = true;
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

class OneHanPeer : public testing::Test {
protected:
    // A service user may read the HAN profiles and the system, and change nothing; the
    // viewer has no right at all.
    static constexpr const char* kRights = "ADMIN * /pux/kmb\n"
                                           "SERVICE GET /pux/kmb/han/\n"
                                           "SERVICE GET /pux/kmb/system\n";
    // Counted connections are written each second.
    static void SetUpTestSuite() { StartBox(kRights, " -homeward.refused-audit-ms 1000"); }
    // The box with the processor host's `rights` and homeward's further arguments.
    static void StartBox(const std::string& rights, const std::string& homeward) {
        // Under the address sanitizer freed memory waits in its quarantine, resident: a
        // small one lets the memory read here be the box's own.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string options = (sanitizer != nullptr ? std::string(sanitizer) + ":" : "") +
                                    "quarantine_size_mb=1:allocator_release_to_os_interval_ms=100";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        s_box = std::make_unique<peertest::HanBox>(rights);
        s_ok = s_box->Up(BOX_CONF,
                         {{"switchyard", s_box->RecordingCrontab()}, {"homeward", homeward}});
        s_db = nullptr;
        sqlite3_open_v2(s_box->F("log/audit.sqldb").c_str(), &s_db, SQLITE_OPEN_READONLY, nullptr);
    }
    static void TearDownTestSuite() {
        sqlite3_close(s_db);
        s_box.reset();
    }
    void SetUp() override { ASSERT_TRUE(s_ok) << s_box->Output(); }

    // The administrator's requests, each on a connection of its own, each answered as
    // expected within the bound.
    void AdminServed(int requests) {
        for (int i = 0; i < requests; ++i) {
            const long long start = NowMs();
            peertest::HanPeer admin(*s_box, "admin");
            ASSERT_TRUE(admin.Connected()) << "request " << i;
            std::string body;
            const bool post = i % 2 == 1;
            const std::string request =
                post ? peertest::HanPeer::Request("POST", kSwitch,
                                                  peertest::HanPeer::Envelope(Switch(
                                                      "relay_w1", i % 4 == 1 ? "on" : "off", "1")))
                     : peertest::HanPeer::Request("GET", kStatus);
            EXPECT_EQ(admin.Exchange(request, body, kBoundMs), post ? 201 : 200)
                << "request " << i << ": " << body;
            EXPECT_LT(NowMs() - start, kBoundMs) << "request " << i;
        }
    }

    // Once an attack is over, the box's processes go back to rest: little CPU in a
    // second, and not much more memory than before it.
    void BackToRest(const std::map<std::string, long>& memoryBefore) {
        ::usleep(500000);
        std::map<std::string, long> cpu;
        const auto processes = fwktest::ChildPids(s_box->Scm()->Pid());
        for (const auto& [name, pid] : processes) {
            cpu[name] = fwktest::CpuMs(pid);
        }
        ::usleep(1000000);
        for (const auto& [name, pid] : processes) {
            EXPECT_LT(fwktest::CpuMs(pid) - cpu[name], 300) << name << " still busy";
            const auto before = memoryBefore.find(name);
            if (before != memoryBefore.end()) {
                EXPECT_LT(fwktest::ResidentKiB(pid) - before->second, 64 * 1024)
                    << name << " keeps what the attack made it take";
            }
        }
    }
    std::map<std::string, long> Memory() {
        std::map<std::string, long> memory;
        for (const auto& [name, pid] : fwktest::ChildPids(s_box->Scm()->Pid())) {
            memory[name] = fwktest::ResidentKiB(pid);
        }
        return memory;
    }
    static std::string Text(const std::string& name) { return s_box->Text(name); }
    // curl to the profile "service".
    static int Curl(const std::string& client, const std::string& path,
                    const std::vector<std::string>& options, std::string& body) {
        return s_box->Curl(s_box->Listen(), client, path, options, body);
    }

    // The audit records that hold `text`, in the log's file as another reader sees it.
    static long long Records(const std::string& text) {
        return peertest::StoredAuditRecords(s_db, text);
    }
    // The lit state of LED 3 ("1" on, "0" off).
    static std::string Led3() {
        const std::string text = Text("board/led3");
        return text.empty() ? text : text.substr(0, 1);
    }

    inline static std::unique_ptr<peertest::HanBox> s_box;
    inline static bool s_ok = false;
    inline static sqlite3* s_db = nullptr;
};
