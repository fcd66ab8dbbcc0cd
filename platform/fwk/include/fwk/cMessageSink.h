#pragma once

#include "fwk/cMessageTarget.h"

#include <string>

namespace fwk {

class cService;

// A named receiver of messages inside a service: a server stub, a client, a
// scheduler. Registered with its service, it is offered the messages that arrive
// on the service's channels and answers whether it took them.
class cMessageSink : public cMessageTarget {
public:
    cMessageSink(cService* service, const std::string& sinkName);
    ~cMessageSink() override = default;

    std::string ToString() const override { return m_sinkName; }
    virtual void Init(const std::string& sinkName) { m_sinkName = sinkName; }
    // The entry of every message offered to the sink; true when the sink took it.
    virtual bool ProcessMsg(cMsg& msg) { return ProcessMessageHandlers(msg); }
    // True when the message came over a channel whose client named itself
    // `clientName` when it connected.
    virtual bool AuthorizedChannel(cMsg& msg, const std::string& clientName);

    cService* GetService() const { return m_service; }
    const std::string& GetSinkName() const { return m_sinkName; }

private:
    cService* m_service;
    std::string m_sinkName;
};

} // namespace fwk
