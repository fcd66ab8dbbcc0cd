#pragma once

#include "fwk/IGarbageCollectable.h"
#include "fwk/cObject.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fwk {

class cMsg;
class cService;
class cServiceClient;

// One bus connection over loopback TCP: on a service's access point, a channel a
// client opened (its peer named itself with its client name when it connected); in
// a client, the connection to its service. Messages travel as frames: a 4-byte
// little-endian length, then the message's bus form.
//
// Channels are reference counted. The framework holds one reference while the
// connection is open and every message holds one on the channel it arrived on; a
// stub or node that keeps a channel beyond the message takes its own with AddRef.
// After the peer has gone the object stays valid for its holders: IsOpen() is
// false and Send() fails.
class cChannel : public IGarbageCollectable, public cObject {
public:
    // The longest frame accepted; a longer one closes the channel.
    static constexpr std::uint32_t kMaxFrame = 16u * 1024 * 1024;
    // The longest first frame of a peer on an access point: a hello is a few hundred
    // bytes, and nothing larger is held for a peer that has not named itself.
    static constexpr std::uint32_t kMaxHelloFrame = 4096;
    // A peer on an access point that has not said hello by then is closed.
    static constexpr std::int64_t kHelloTimeoutMs = 10000;
    // The most peers one access point serves at once; a further connection is
    // closed as soon as it is accepted. The box has a few dozen processes.
    static constexpr std::size_t kMaxPeers = 128;

    ~cChannel() override;

    // Queues the message; above 0 when queued, below 0 when the channel is closed,
    // the message cannot be written or the peer has stopped reading. On a service's
    // access point a message that cannot be written still goes out, without payload
    // and context and with the error text kPayloadNotWritten, so that a requester
    // waiting for the answer learns that it failed.
    int Send(cMsg& msg);
    static constexpr const char* kPayloadNotWritten = "payload cannot be written";
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // For a channel on a service's access point: the client name its peer gave,
    // also as PeerInfo()["type"]. Empty on a client's own connection.
    const std::string& GetClientName() const { return m_clientName; }
    const std::map<std::string, std::string>& PeerInfo() const { return m_peerInfo; }

    // Framework side.
    static cChannel* Accept(cService* service, int fd);
    static cChannel* Connect(cService* service, cServiceClient* client, int fd);
    // Sends the bytes still queued and hands each frame read to `onFrame` until it
    // returns true (then true), the channel closes or the deadline (a monotonic
    // time of the system clock in ms) passes.
    bool Pump(std::int64_t deadline, const std::function<bool(cMsg&)>& onFrame);
    // Writes the bytes still queued, waiting on the socket until the deadline (a
    // monotonic time of the system clock in ms); true when none is left.
    bool FlushUntil(std::int64_t deadline);
    // A client that ends: its channel closes and tells it nothing more.
    void DetachClient();
    // Handles the whole frames already read.
    void DrainFrames();

protected:
    // For the framework's sockets, which travel as the channel of their messages but
    // carry no bus frames: such a channel is never open for Send.
    explicit cChannel(cService* service);

private:
    cChannel(cService* service, cServiceClient* client, int fd);
    void OnEvents(std::uint32_t events);
    bool ReadAvailable();
    bool Flush();
    void UpdateInterest();
    // Takes the next whole frame from the bytes read; false when none is whole.
    // A malformed frame closes the channel.
    bool NextFrame(cMsg& msg);
    void HandleFrame(cMsg& msg);
    void CloseWithReason(const std::string& reason);
    // The longest frame the channel takes now.
    std::uint32_t FrameLimit() const;
    void CancelHelloDeadline();

    cService* m_service;
    cServiceClient* m_client; // the client owning a client-side channel
    const bool m_clientSide;
    int m_fd;
    std::uint64_t m_watch = 0;
    bool m_helloDone = false;
    std::uint64_t m_helloDeadline = 0; // the reactor's timer, 0 when none
    bool m_wantWrite = false;
    std::vector<unsigned char> m_in;
    std::size_t m_inStart = 0;
    std::vector<unsigned char> m_out;
    std::string m_clientName;
    std::map<std::string, std::string> m_peerInfo;
};

} // namespace fwk
