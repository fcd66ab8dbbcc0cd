#pragma once

#include "fwk/IGarbageCollectable.h"
#include "fwk/cData.h"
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
// Both ends prove that they belong to the box before any message passes (cBusKey):
// the service opens with "FWK::CHALLENGE" (its nonce as s_data), the client answers
// with "FWK::HELLO" (its name as s_string, its nonce and proof as an s_data security
// context) and the service closes with "FWK::WELCOME" (its own proof). A peer that
// cannot prove it, or speaks the older hello without proof, is closed at once; a hello
// with a wrong proof or none is first answered "FWK::REFUSED", so that its client can
// tell a service that refused its key from one it did not reach.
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
    // The longest frame before both ends have proved themselves: a challenge, hello
    // or welcome is a few hundred bytes, and nothing larger is held for a stranger.
    static constexpr std::uint32_t kMaxHelloFrame = 4096;
    // A peer that has not proved itself by then is closed, on either end.
    static constexpr std::int64_t kHelloTimeoutMs = 10000;
    // A frame begun on an access point must be whole by then: longer than the longest
    // synchronous wait (10 s) during which a sending loop writes nothing.
    static constexpr std::int64_t kFrameTimeoutMs = 30000;
    // The most peers one access point serves at once. The box has a few dozen
    // processes: at the limit the slot of the longest waiting peer that has not proved
    // itself is given to the new one, and when every peer has, the new one is closed.
    static constexpr std::size_t kMaxPeers = 128;
    // What one peer of an access point may hold without asking: small frames always
    // pass. A larger frame is held only within the service's budget over all its
    // peers, so that unfinished frames cannot make a service grow; a frame the budget
    // cannot hold now closes its channel. The box's requests are well under 1 MiB.
    static constexpr std::size_t kFreeBytes = 16 * 1024;
    static constexpr std::size_t kBufferBudget = 8 * 1024 * 1024;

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
    // True once both ends have proved that they belong to the box.
    bool IsAuthenticated() const { return m_stage == Stage::kOpen; }
    // On a client's connection: the service refused the client's hello, so this
    // process's bus key is not the service's.
    bool WasRefused() const { return m_refused; }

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
    // On a client's connection: goes on with the proof of both ends until it is done
    // (true), the channel closes or the deadline (as for Pump) passes. Frames behind
    // the welcome stay for DrainFrames.
    bool OpenUntil(std::int64_t deadline);
    // Writes the bytes still queued, waiting on the socket until the deadline (a
    // monotonic time of the system clock in ms); true when none is left.
    bool FlushUntil(std::int64_t deadline);
    // A client that ends: its channel closes and tells it nothing more.
    void DetachClient();
    // Handles the whole frames already read.
    void DrainFrames();
    // Closes, tracing why when the reason is not empty (a peer that never proved
    // itself, at most once per source and minute).
    void CloseWithReason(const std::string& reason);

protected:
    // For the framework's sockets, which travel as the channel of their messages but
    // carry no bus frames: such a channel is never open for Send.
    explicit cChannel(cService* service);

private:
    // Where the proof of both ends stands: a client waits for the challenge and then
    // the welcome, a service for the hello.
    enum class Stage { kChallenge, kWelcome, kHello, kOpen };

    cChannel(cService* service, cServiceClient* client, int fd, unsigned short port);
    void OnEvents(std::uint32_t events);
    bool ReadAvailable();
    // The bytes the buffer may hold now; reserves a large frame in the service's
    // budget, closing the channel when it cannot.
    std::size_t Wanted();
    // Queues a frame whatever the stage.
    int Write(cMsg& msg);
    bool Flush();
    void UpdateInterest();
    // Takes the next whole frame from the bytes read; false when none is whole.
    // A malformed frame closes the channel.
    bool NextFrame(cMsg& msg);
    void HandleFrame(cMsg& msg);
    void OnChallenge(cMsg& msg);
    void OnWelcome(cMsg& msg);
    void OnHello(cMsg& msg);
    // Tells the peer that its hello is refused, then closes.
    void RefuseHello(const std::string& reason);
    // The longest frame the channel takes now.
    std::uint32_t FrameLimit() const;
    // Whom the channel connects with, for a trace: the service's access point, or the
    // peer's address.
    std::string PeerName() const;
    void SetDeadline(std::int64_t afterMs, const std::string& reason);
    void CancelDeadline();
    void Refund();

    cService* m_service;
    cServiceClient* m_client; // the client owning a client-side channel
    const bool m_clientSide;
    int m_fd;
    const unsigned short m_port; // the service's port, which the proofs name
    Stage m_stage;
    cData m_serviceNonce;
    cData m_clientNonce;
    std::uint64_t m_watch = 0;
    std::uint64_t m_deadline = 0; // the reactor's timer for the hello or a frame, 0 when none
    std::size_t m_charged = 0;    // bytes held within the service's budget
    bool m_wantWrite = false;
    bool m_refused = false;
    std::vector<unsigned char> m_in;
    std::size_t m_inStart = 0;
    std::vector<unsigned char> m_out;
    std::string m_clientName;
    std::map<std::string, std::string> m_peerInfo;
};

} // namespace fwk
