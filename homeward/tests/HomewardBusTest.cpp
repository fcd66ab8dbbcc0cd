// The box's bus as a stranger on the machine meets it: every service of the box from
// the box configuration, reached by peers that cannot prove the box's key, that hold
// every slot, that only name a pid or that leave frames unfinished.
#include "fwk/cChannel.h"
#include "fwk/cData.h"
#include "fwk/cMsg.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/ccScmProcessInfo.h"
#include "fwk/s_data.h"
#include "fwk/s_socket_addr.h"
#include "fwktest/Loopback.h"
#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include "HomewardBox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The box's services by their access points, with the programs behind them; the
// service control manager's own access point too.
struct BusService {
    std::string name;
    std::string program;
    unsigned short port;
};

class HomewardBus : public Homeward {
protected:
    static std::vector<BusService> Services() {
        const std::map<std::string, std::string> programs = {
            {"crypt", "cryptd"},          {"log", "logd"},
            {"linkward", "linkward"},     {"event", "eventd"},
            {"update", "updated"},        {"keyward", "keyward"},
            {"kmbprocessor", "flowhost"}, {"switchyard", "switchyard"},
            {"homeward", "homeward"}};
        std::vector<BusService> services;
        for (const auto& [name, sap] : s_box->Saps()) {
            services.push_back({name, programs.at(name), PortOf(sap)});
        }
        return services;
    }
    // True when the peer on `fd` is closed having been sent nothing but the challenge
    // and, when its hello was `refused`, the bare refusal of it.
    static bool GotNothing(int fd, bool refused) {
        fwk::cMsg frame;
        fwk::cMsg refusal;
        if (!fwktest::ReadFrame(fd, frame) || frame != "FWK::CHALLENGE" ||
            (refused && (!fwktest::ReadFrame(fd, refusal) || refusal != "FWK::REFUSED" ||
                         refusal.GetObject() != nullptr))) {
            return false;
        }
        timeval wait{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte = 0;
        return ::recv(fd, &byte, 1, 0) == 0;
    }
};

TEST_F(HomewardBus, APeerThatCannotProveTheBoxsKeyGetsNothing) {
    std::vector<BusService> services = Services();
    services.push_back({"scm", "scm", PortOf(s_box->ScmSap())});
    fwk::cMsg request("CRYPT::GET-RANDOM-REQ");
    request.SetTid(fwk::s_uuid::Create());
    for (const BusService& service : services) {
        // The older hello, which names a client and proves nothing, and a request.
        const int fd = fwktest::RawConnect(service.port);
        ASSERT_GE(fd, 0) << service.name;
        const std::string bytes = fwktest::HelloFrame("cryptClient") + fwktest::Frame(request);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        EXPECT_TRUE(GotNothing(fd, true)) << service.name;
        ::close(fd);
    }

    // A client of the project's own libraries holding another key is never connected;
    // with the box's key it is.
    for (const bool boxKey : {false, true}) {
        fwktest::TempDir elsewhere;
        if (!boxKey) {
            fwk::fwkProperties().SetStringForKey("bus.key-file", elsewhere.File("bus.key"));
        }
        fwk::cService host;
        std::vector<std::unique_ptr<fwktest::RecordingClient>> clients;
        for (const BusService& service : services) {
            clients.push_back(
                std::make_unique<fwktest::RecordingClient>(&host, "cryptClient", service.port));
            clients.back()->Start();
        }
        auto connected = [&] {
            return std::count_if(clients.begin(), clients.end(),
                                 [](const auto& c) { return c->IsConnected(); });
        };
        fwktest::RunUntil(
            {&host}, [&] { return connected() == static_cast<long>(clients.size()); },
            boxKey ? 10000 : 3000);
        EXPECT_EQ(connected(), boxKey ? static_cast<long>(clients.size()) : 0);
        if (!boxKey) {
            // Beside the strangers trying again, a HAN peer is served as ever.
            std::string body;
            EXPECT_EQ(Curl(Listen(), "admin", "/pux/kmb/cls/relays?method=relay-status-all",
                           Suite(), body),
                      200);
        }
        for (const auto& client : clients) {
            EXPECT_EQ(client->received.empty(), !boxKey) << client->GetSap();
            // Each service tells the stranger that it refused it.
            EXPECT_EQ(client->IsRefused(), !boxKey) << client->GetSap();
        }
        fwk::fwkProperties().RemoveKey("bus.key-file");
    }
}

TEST_F(HomewardBus, StrangersHoldingEverySlotKeepNoPeerOfTheBoxOut) {
    std::vector<BusService> services = Services();
    services.push_back({"scm", "scm", PortOf(s_box->ScmSap())});
    fwk::cService host;
    std::vector<std::unique_ptr<fwktest::RecordingClient>> clients;
    std::vector<int> held;
    for (const BusService& service : services) {
        // Connections that never say hello, as many as the service serves at once.
        std::vector<int> strangers;
        for (std::size_t i = 0; i < fwk::cChannel::kMaxPeers; ++i) {
            strangers.push_back(fwktest::RawConnect(service.port));
            ASSERT_GE(strangers.back(), 0) << service.name;
        }
        held.insert(held.end(), strangers.begin(), strangers.end());
        clients.push_back(
            std::make_unique<fwktest::RecordingClient>(&host, "cryptClient", service.port));
        clients.back()->Start();
        EXPECT_TRUE(fwktest::RunUntil(
            {&host}, [&] { return clients.back()->IsConnected(); }, 5000))
            << service.name;
        // The stranger that waited longest made room, well before its hello was due;
        // the latest still waits.
        EXPECT_TRUE(GotNothing(strangers.front(), false)) << service.name;
        fwk::cMsg challenge;
        ASSERT_TRUE(fwktest::ReadFrame(strangers.back(), challenge)) << service.name;
        char byte = 0;
        EXPECT_LT(::recv(strangers.back(), &byte, 1, MSG_DONTWAIT), 0) << service.name;
    }
    // A HAN peer is served while the strangers hold on.
    std::string body;
    EXPECT_EQ(Curl(Listen(), "admin", "/pux/kmb/cls/relays?method=relay-status-all", Suite(), body),
              200);
    for (int fd : held) {
        ::close(fd);
    }
    for (const auto& client : clients) {
        client->Stop();
    }
}

TEST_F(HomewardBus, ARegistrationThatOnlyNamesAPidTakesNoProcesssPlace) {
    const int pid = fwktest::ChildPids(s_box->Scm()->Pid()).at("switchyard");
    // The registration as a service sends it, with no secret and with a guessed one.
    for (const char* secret : {"", "0123456789abcdef0123456789abcdef"}) {
        fwk::cService host;
        fwktest::RecordingClient impostor(&host, "scmClient", PortOf(s_box->ScmSap()));
        impostor.Start();
        ASSERT_TRUE(fwktest::RunUntil(
            {&host}, [&] { return impostor.IsConnected(); }, 10000));
        fwk::cMsg registration("SCM::REGISTER-REQ");
        registration.AssignObject(
            new fwk::ccScmProcessInfo(pid, "switchyard", s_box->Sap("switchyard")));
        if (*secret != '\0') {
            registration.AssignSecurityContext(new fwk::s_data(fwk::cData(std::string(secret))));
        }
        ASSERT_GT(impostor.Send(registration), 0);
        EXPECT_TRUE(
            fwktest::RunUntil({&host}, [&] { return impostor.Find("TEST::ON-CLOSE") != nullptr; }));
        EXPECT_EQ(impostor.Find("SCM::REGISTER-RES"), nullptr);
        EXPECT_EQ(impostor.Find("SCM::RUNLEVEL-REQ"), nullptr);
        impostor.Stop();
    }
    // The relay manager keeps its place: the relays answer through the whole box.
    std::string body;
    EXPECT_EQ(Curl(Listen(), "admin", "/pux/kmb/cls/relays?method=relay-status-all", Suite(), body),
              200);
    EXPECT_EQ(s_box->Scm()->Output().find("scm: switchyard"), std::string::npos)
        << s_box->Scm()->Output();
}

TEST_F(HomewardBus, UnfinishedFramesFromManyPeersKeepEveryServiceWithinItsBudgetAndAnswering) {
    constexpr int kPeers = 24;
    constexpr std::uint32_t kFrame = 1024 * 1024;
    const std::map<std::string, int> pids = fwktest::ChildPids(s_box->Scm()->Pid());
    std::string unfinished("\x00\x00\x10\x00", 4); // announces 1 MiB
    unfinished += std::string(kFrame - 1, 'x');    // and stops one byte short
    struct Held {
        BusService service;
        long before;
        std::vector<int> fds;
        std::vector<std::size_t> sent;
    };
    std::vector<Held> held;
    for (const BusService& service : Services()) {
        held.push_back({service, fwktest::ResidentKiB(pids.at(service.program)), {}, {}});
        for (int i = 0; i < kPeers; ++i) {
            const int fd = fwktest::RawConnect(service.port);
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(fwktest::RawHello(fd, service.port, "peer" + std::to_string(i)))
                << service.name;
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            held.back().fds.push_back(fd);
            held.back().sent.push_back(0);
        }
    }
    // Every peer writes what the service takes; a peer the service closes stops.
    fwktest::WaitUntil(
        [&] {
            bool more = false;
            for (Held& h : held) {
                for (std::size_t i = 0; i < h.fds.size(); ++i) {
                    if (h.sent[i] >= unfinished.size()) {
                        continue;
                    }
                    const ssize_t done = ::send(h.fds[i], unfinished.data() + h.sent[i],
                                                unfinished.size() - h.sent[i], MSG_NOSIGNAL);
                    if (done > 0) {
                        h.sent[i] += static_cast<std::size_t>(done);
                    } else if (done < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                        h.sent[i] = unfinished.size();
                    }
                    more = more || h.sent[i] < unfinished.size();
                }
            }
            return !more;
        },
        15000);

    // While the frames are held, a HAN request crosses the whole box.
    std::string body;
    EXPECT_EQ(Curl(Listen(), "admin", "/pux/kmb/cls/relays?method=relay-status-all", Suite(), body),
              200);
    for (Held& h : held) {
        // The budget and every peer's free bytes, and room for the sanitizers' own.
        const long grown = fwktest::ResidentKiB(pids.at(h.service.program)) - h.before;
        EXPECT_LT(grown, 16 * 1024) << h.service.name << " grew from " << h.before << " KiB";
        for (int fd : h.fds) {
            ::close(fd);
        }
    }
}

} // namespace
