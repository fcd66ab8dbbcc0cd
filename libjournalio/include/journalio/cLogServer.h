#pragma once

#include "fwk/IGarbageCollectable.h"
#include "fwk/cMessageSink.h"
#include "fwk/cRef.h"

#include <string>

namespace fwk {
class cChannel;
class s_list_iserialize;
class s_uuid;
} // namespace fwk

namespace logServer {

class ILogServerProtocol;

// The log service's end of the log bus interface: it serves the requests of one log
// client's channel (client name "logClient"), hands them to the service's
// ILogServerProtocol and answers on that channel. Reference counted: its owner
// releases it.
class cLogServer : public fwk::IGarbageCollectable, public fwk::cMessageSink {
public:
    // Registers the stub as the sink "log-server-protocol" of `service`.
    explicit cLogServer(fwk::cService* service);
    ~cLogServer() override;

    void SetProtocol(ILogServerProtocol* protocol) { m_protocol = protocol; }
    // Serves the channel of `msg` from now on (instead of any before) and processes
    // the message; true whatever processing gave.
    bool InitWithMessage(fwk::cMsg& msg);
    // Takes a message only from the bound channel of a "logClient".
    bool ProcessMsg(fwk::cMsg& msg) override;
    void InitMessageMap() override;

    // "LOG::QUERY-RES" with `tid` on the bound channel. The result takes the caller's
    // reference on `entries` (null for none), whether or not it is sent. False when
    // there is no bound channel or the send failed.
    bool SendQueryResult(const fwk::s_uuid& tid, const std::string& domain, bool success,
                         const std::string& error, fwk::s_list_iserialize* entries);

    // The client name whose channels the stub serves: "logClient".
    static std::string GetChannelType() { return "logClient"; }

    void OnCreateAuditRecord(fwk::cMsg& msg);
    void OnSetLogSync(fwk::cMsg& msg);
    void OnClearLogSync(fwk::cMsg& msg);
    void OnQueryLog(fwk::cMsg& msg);

private:
    // Sends `name` with the request's transaction id and a response of the outcome.
    void Answer(const fwk::cMsg& request, const std::string& name, bool success,
                const std::string& error);

    ILogServerProtocol* m_protocol = nullptr;
    // Holds a reference while bound.
    fwk::cRef<fwk::cChannel> m_channel;
};

} // namespace logServer
