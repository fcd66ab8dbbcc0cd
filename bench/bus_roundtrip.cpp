// Prints the round trip of a bus request and its answer beside a raw loopback TCP
// ping-pong of a frame of the same size, and their ratio: after a warm-up of each,
// several runs of each taking turns, and the median of the runs, so a passing load
// on the machine moves the figures little.
//
//   bus_roundtrip [-rounds N] [-runs N] [-warmup N] [-payload BYTES]
#include "fwk/cChannel.h"
#include "fwk/cMessageSink.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cService.h"
#include "fwk/cServiceClient.h"
#include "fwk/fwk.h"
#include "fwk/s_data.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// CLOCK_MONOTONIC never jumps when the system time is set, so differences between two calls are
// true durations. 2 s and 500000 ns give 2000500 us.
double NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Answers each ping with the request's Tid and its payload object, so the answer carries the same
// data back. Any other message is declined by returning false.
class cEcho : public fwk::cMessageSink {
public:
    explicit cEcho(fwk::cService* service) : cMessageSink(service, "echo") { service->RegisterMessageSink(this); }
    bool ProcessMsg(fwk::cMsg& msg) override {
        if (msg != "BENCH::PING-REQ") {
            return false;
        }
        fwk::cMsg answer("BENCH::PING-RES");
        answer.SetTid(msg.GetTid());
        if (msg.GetObject() != nullptr) {
            // AssignObject takes over a reference, as main shows by handing it a new object it
            // never releases. The extra reference lets the request and the answer each drop their
            // own.
            msg.GetObject()->AddRef();
            answer.AssignObject(msg.GetObject());
        }
        msg.GetChannel()->Send(answer);
        return true;
    }
};

// Body of the forked bus peer. It leaves through _exit, so exit handlers and stdio buffers copied
// from the parent are not run or flushed a second time.
[[noreturn]] void RunBusEcho(unsigned short port) {
    fwk::fwkProperties().SetStringForKey("echo.sap", "127.0.0.1:" + std::to_string(port));
    fwk::cService service;
    cEcho echo(&service);
    if (!service.Init("echo", 0)) {
        _exit(1);
    }
    service.Run();
    _exit(0);
}

// The port in the address stays 0, so the kernel picks a free one on loopback. getsockname reads
// it back, and the caller gets it through `port` in host byte order.
int Listen(unsigned short& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// TCP keeps no frame boundaries, so one frame may arrive in pieces: 68 bytes may come as 40 and
// then 28. False means end of stream or an error before `size` bytes came; a size of 0 succeeds
// without reading.
bool ReadAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Serves a single connection. A frame is a 4-byte length in host byte order, which suffices
// because both ends run on this machine, then that many bytes. The loop ends when the parent
// closes its end.
[[noreturn]] void RunRawEcho(int listener) {
    const int fd = ::accept(listener, nullptr, nullptr);
    const int on = 1;
    // Without this, Nagle's algorithm could hold back small writes and add waiting time to the
    // figure.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<char> frame;
    std::uint32_t length = 0;
    while (ReadAll(fd, &length, 4)) {
        frame.resize(length + 4);
        // The length goes back in front of the body, so the echo leaves in one write and is as
        // long as the request.
        std::memcpy(frame.data(), &length, 4);
        if (!ReadAll(fd, frame.data() + 4, length) || ::write(fd, frame.data(), frame.size()) < 0) {
            break;
        }
    }
    _exit(0);
}

// The peer may not be listening yet, so a refused attempt is repeated after 10 ms, up to 500
// times, about 5 s of pauses. Each attempt takes a new socket, since one whose connect failed is
// not portably reusable. Returns -1 when all fail.
int Connect(unsigned short port) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        ::close(fd);
        usleep(10000);
    }
    return -1;
}

// The mean time of one round over `rounds` rounds, in microseconds; below 0 when a
// round failed.
double TimeRounds(int rounds, const std::function<bool()>& round) {
    const double start = NowUs();
    for (int i = 0; i < rounds; ++i) {
        if (!round()) {
            return -1;
        }
    }
    return (NowUs() - start) / rounds;
}

// Sorts its own copy, so the caller's order of runs is kept. The values must not be empty: 3, 1, 2
// give 2, and 1, 2, 3, 10 give 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    const int rounds = std::max(1, fwk::fwkProperties().GetArgInt32ForKey("rounds", 5000));
    const int runs = std::max(1, fwk::fwkProperties().GetArgInt32ForKey("runs", 7));
    const int warmup = std::max(0, fwk::fwkProperties().GetArgInt32ForKey("warmup", 2000));
    const int payload = fwk::fwkProperties().GetArgInt32ForKey("payload", 64);
    const fwk::cData bytes(std::string(static_cast<std::size_t>(payload > 0 ? payload : 64), 'x'));

    // The size of one bus request on the wire, so the raw frames match it.
    fwk::cMsg sample("BENCH::PING-REQ");
    // The sample gets a Tid and a payload just as busRound's requests do, otherwise the raw frame
    // would be sized for a smaller message.
    sample.SetTid(fwk::s_uuid::Create());
    sample.AssignObject(new fwk::s_data(bytes));
    fwk::cSerializeBuffer wire;
    sample.Serialize(wire);

    // Listen serves here only to find a free port number. Its socket is closed at once so that the
    // bus peer can bind that port itself.
    unsigned short busPort = 0;
    ::close(Listen(busPort));
    const pid_t busPeer = fork();
    if (busPeer == 0) {
        RunBusEcho(busPort);
    }
    unsigned short rawPort = 0;
    // Listening starts before the fork, so the parent's connect can queue in the backlog even if
    // the child has not reached accept.
    const int listener = Listen(rawPort);
    const pid_t rawPeer = fork();
    if (rawPeer == 0) {
        RunRawEcho(listener);
    }
    ::close(listener);

    // Raw TCP: one frame out, the same frame back.
    const int raw = Connect(rawPort);
    const int on = 1;
    setsockopt(raw, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::vector<char> frame(wire.Size() + 4);
    const auto length = static_cast<std::uint32_t>(wire.Size());
    std::memcpy(frame.data(), &length, 4);
    std::memcpy(frame.data() + 4, wire.Data(), wire.Size());
    std::vector<char> back(frame.size());
    const auto rawRound = [&] {
        return ::write(raw, frame.data(), frame.size()) >= 0 && ReadAll(raw, back.data(), back.size());
    };

    // The bus: a synchronous request and its answer.
    fwk::cService service;
    fwk::cServiceClient client(&service, "benchClient", "127.0.0.1:" + std::to_string(busPort), "BENCH::ON-CONNECT",
                               "BENCH::ON-CLOSE");
    service.RegisterMessageSink(&client);
    client.Start();
    // The connection is made while the service runs, so the loop keeps turning it until the client
    // reports connected or 500 turns have passed.
    for (int i = 0; i < 500 && !client.IsConnected(); ++i) {
        service.RunOnce(10);
    }
    const auto busRound = [&] {
        fwk::cMsg request("BENCH::PING-REQ");
        request.SetTid(fwk::s_uuid::Create());
        request.AssignObject(new fwk::s_data(bytes));
        fwk::cMsg reply;
        return client.SendSync(request, reply, 3000, "BENCH::PING-RES");
    };

    std::vector<double> rawUs;
    std::vector<double> busUs;
    std::vector<double> ratios;
    // With a warm-up of 0 neither side is run here. Otherwise only the sign of the results counts,
    // and their times are dropped.
    bool failed = warmup > 0 && (TimeRounds(warmup, rawRound) < 0 || TimeRounds(warmup, busRound) < 0);
    for (int run = 0; run < runs && !failed; ++run) {
        rawUs.push_back(TimeRounds(rounds, rawRound));
        busUs.push_back(TimeRounds(rounds, busRound));
        failed = rawUs.back() < 0 || busUs.back() < 0;
        // Each ratio pairs two neighbouring runs, so their median can differ from the ratio of the
        // medians. Raw 10, 20, 30 and bus 30, 40, 90 give ratios 3, 2, 3 and a median of 3, while
        // 40 / 20 is 2.
        ratios.push_back(busUs.back() / rawUs.back());
    }
    ::close(raw);
    if (failed) {
        std::fprintf(stderr, "echo failed\n");
        return 1;
    }

    std::printf("frame of %zu bytes, %d warm-up rounds, median of %d runs of %d rounds\n", wire.Size() + 4,
                warmup, runs, rounds);
    std::printf("raw loopback TCP ping-pong   %8.2f us\n", Median(rawUs));
    std::printf("bus request and answer       %8.2f us\n", Median(busUs));
    std::printf("ratio bus / raw              %8.2f (runs from %.2f to %.2f)\n", Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));

    // The client stops while its peer still runs. The raw peer may already have exited when its
    // connection closed, but its pid stays reserved until waitpid collects it, so the signal
    // cannot hit another process.
    client.Stop();
    ::kill(busPeer, SIGTERM);
    ::kill(rawPeer, SIGTERM);
    ::waitpid(busPeer, nullptr, 0);
    ::waitpid(rawPeer, nullptr, 0);
    return 0;
}
