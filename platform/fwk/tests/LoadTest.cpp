// The peer service as its own process under hostile peers: unfinished frames of the
// largest size, and more silent connections than it has descriptors. Afterwards it
// must answer, and its processor time and memory must come back to idle.
#include "fwk/cChannel.h"
#include "fwk/cService.h"
#include "fwk/cServiceClient.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Processor time (user and system) of a process in clock ticks.
long long CpuTicks(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command name, which may hold spaces, start after ')'.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stoll(field);
        } else if (i == 15) {
            stime = std::stoll(field);
        }
    }
    return utime + stime;
}

// The sockets a process holds open.
int OpenSockets(int pid) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        char target[64] = {};
        const std::string link = folder + "/" + entry->d_name;
        if (::readlink(link.c_str(), target, sizeof target - 1) > 0 &&
            std::string(target).rfind("socket:", 0) == 0) {
            ++count;
        }
    }
    ::closedir(dir);
    return count;
}

// The share of one processor the process used over the next half second.
double CpuShare(int pid) {
    const long long before = CpuTicks(pid);
    fwktest::WaitUntil([] { return false; }, 500);
    return static_cast<double>(CpuTicks(pid) - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
           0.5;
}

class Load : public testing::Test {
protected:
    void SetUp() override {
        // Freed memory goes back at once rather than into the sanitizer's quarantine,
        // so that the peer's resident memory says what it holds.
        const char* options = std::getenv("ASAN_OPTIONS");
        m_asanOptions = options != nullptr ? options : "";
        setenv("ASAN_OPTIONS",
               (m_asanOptions + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0").c_str(),
               1);
    }
    void TearDown() override { setenv("ASAN_OPTIONS", m_asanOptions.c_str(), 1); }

    // Starts the peer, its descriptors limited when `maxFiles` is above 0.
    void StartPeer(int maxFiles) {
        const std::string peer = fwktest::BinDir() + "/fwk_bus_peer";
        const std::string sap = "127.0.0.1:" + std::to_string(m_port);
        // Untraced: at the descriptor limit the sanitizers' own checks behind a trace
        // find no descriptor either and would end the peer.
        if (maxFiles > 0) {
            m_peer = std::make_unique<fwktest::ChildProcess>(
                "/bin/sh",
                std::vector<std::string>{"-c",
                                         "ulimit -n " + std::to_string(maxFiles) +
                                             " && exec \"$0\" -peer.sap \"$1\" -trace.levels none",
                                         peer, sap});
        } else {
            m_peer = std::make_unique<fwktest::ChildProcess>(
                peer, std::vector<std::string>{"-peer.sap", sap, "-trace.levels", "none"});
        }
        ASSERT_TRUE(fwktest::WaitForPort(m_port, 10000));
    }

    // True when the peer answers an echo within a few seconds.
    bool Answers() {
        fwktest::RecordingClient client(&m_service, "testClient", m_port);
        client.Start();
        if (!fwktest::RunUntil({&m_service}, [&] { return client.IsConnected(); })) {
            return false;
        }
        fwk::cMsg request("TEST::ECHO-REQ");
        request.SetTid(fwk::s_uuid::Create());
        fwk::cMsg reply;
        return client.SendSync(request, reply, 3000, "TEST::ECHO-RES");
    }

    std::string m_asanOptions;
    const unsigned short m_port = fwktest::FreePort();
    std::unique_ptr<fwktest::ChildProcess> m_peer;
    fwk::cService m_service;
};

TEST_F(Load, UnfinishedFramesOfTheLargestSizeLeaveTheServiceIdle) {
    StartPeer(0);
    ASSERT_TRUE(Answers());
    const long long idleKiB = fwktest::ResidentKiB(m_peer->Pid());
    const int idleSockets = OpenSockets(m_peer->Pid());

    std::string frame("\x00\x00\x00\x01", 4);
    frame += std::string(fwk::cChannel::kMaxFrame - 1, 'x');
    for (int i = 0; i < 4; ++i) {
        const int fd = fwktest::RawConnect(m_port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(fwktest::RawHello(fd, m_port, "loadTest"));
        // The service may close the connection before the whole frame is sent.
        (void)!::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
    // The memory counts once the peer has seen the ends and closed those connections.
    EXPECT_TRUE(
        fwktest::WaitUntil([&] { return OpenSockets(m_peer->Pid()) <= idleSockets; }, 10000));
    EXPECT_TRUE(Answers());
    EXPECT_LT(CpuShare(m_peer->Pid()), 0.2);
    // Each stuck connection would hold a buffer of at least the frame.
    EXPECT_LT(fwktest::ResidentKiB(m_peer->Pid()) - idleKiB, 24 * 1024) << "idle at " << idleKiB << " KiB";
}

TEST_F(Load, SilentPeersBeyondItsDescriptorsLeaveTheServiceIdle) {
    constexpr int kMaxFiles = 48;
    StartPeer(kMaxFiles);
    ASSERT_TRUE(Answers());
    const long long idleKiB = fwktest::ResidentKiB(m_peer->Pid());
    std::vector<int> silent;
    for (int i = 0; i < kMaxFiles + 16; ++i) {
        const int fd = fwktest::RawConnect(m_port);
        if (fd >= 0) {
            silent.push_back(fd);
        }
    }
    EXPECT_LT(CpuShare(m_peer->Pid()), 0.2);
    for (int fd : silent) {
        ::close(fd);
    }
    EXPECT_TRUE(Answers());
    EXPECT_LT(CpuShare(m_peer->Pid()), 0.2);
    EXPECT_LT(fwktest::ResidentKiB(m_peer->Pid()) - idleKiB, 8 * 1024) << "idle at " << idleKiB << " KiB";
}

} // namespace
