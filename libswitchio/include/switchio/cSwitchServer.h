#pragma once

#include "switchio/RelayMessageNames.h"

#include "fwk/IGarbageCollectable.h"
#include "fwk/cMessageSink.h"
#include "fwk/cRef.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace fwk {
class ISerialize;
class s_uuid;
} // namespace fwk

namespace switchServer {

class ISwitchServerProtocol;

// The relay manager's stub: serves channels of relay clients ("switchClient") only,
// turns each request into a call of ISwitchServerProtocol, answers the four queries
// over the channel they came on with their transaction id, and sends the clean-up
// notice of an expired switch-table profile to the channel that delivered the last
// switch table. Its service holds it as a member.
//
// A switch request is applied once per transaction id: a client that lost its
// connection before the answer sends the same request again, and a repeat within a
// minute gets the first answer again without the commands being applied a second
// time. The answers kept for that are bounded in time and bytes.
class cSwitchServer : public fwk::IGarbageCollectable, public fwk::cMessageSink {
public:
    explicit cSwitchServer(fwk::cService* service);
    ~cSwitchServer() override;

    // Not owned; without one every message is traced and refused.
    void SetProtocol(ISwitchServerProtocol* protocol) { m_protocol = protocol; }
    // The only client type whose messages the stub serves.
    static std::string GetChannelType() { return switchIO::kSwitchClientName; }

    void InitMessageMap() override;
    bool ProcessMsg(fwk::cMsg& msg) override;
    // Remembers the message's channel and processes the message; always true.
    bool InitWithMessage(fwk::cMsg& msg);

    void OnRelaisSwitchRequest(fwk::cMsg& msg);
    void OnRelaisSwitchStatusRequest(fwk::cMsg& msg);
    void OnRelaisConfigChanged(fwk::cMsg& msg);
    void OnRelaisConfigRequest(fwk::cMsg& msg);
    void OnMagneticSensorStatusRequest(fwk::cMsg& msg);
    void OnRelaisSwitchtableChanged(fwk::cMsg& msg);
    void OnRelaisSwitchtableDeleted(fwk::cMsg& msg);
    // Not in the stub's message map: the service routes "SYSTEM::ONTIMECHANGED" here.
    void OnSystemTimeChanged(fwk::cMsg& msg);

    // "SWITCHYARD::CLEAN-SWTROFILE-NOTIFY" with the profile id to the channel of the
    // last switch table. False when none has arrived or that channel refuses it
    // (its client has gone).
    bool SendCleanupSwtProfileNotify(const std::string& profileId);

private:
    // A switch request's answer, kept for a repeat of its transaction id.
    struct Served {
        std::array<unsigned char, 16> tid;
        std::int64_t atMs;
        std::string answer; // its byte form
    };
    // The kept answer of a transaction id, or null; drops those past their time first.
    const Served* FindServed(const fwk::s_uuid& tid);
    void KeepServed(const fwk::s_uuid& tid, const fwk::ISerialize& answer);

    // Sends the answer with the request's transaction id over the request's channel;
    // takes the payload. A failed send is not looked at.
    static void Answer(const fwk::cMsg& request, const std::string& name, fwk::ISerialize* payload);
    // Holds a reference on the channel kept in `slot`, giving back the one before.

    ISwitchServerProtocol* m_protocol = nullptr;
    fwk::cRef<fwk::cChannel> m_boundChannel;
    fwk::cRef<fwk::cChannel> m_switchTableChannel;
    // Oldest first.
    std::deque<Served> m_served;
    std::size_t m_servedBytes = 0;
};

} // namespace switchServer
