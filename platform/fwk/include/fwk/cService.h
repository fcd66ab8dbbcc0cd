#pragma once

#include "fwk/cMessageTarget.h"

#include <memory>
#include <string>

namespace fwk {

class cMessageSink;
class cServiceCore;

// A process's service: one message loop on one thread. It listens on its access
// point (127.0.0.1 and its port) for clients of other processes, and dispatches
// every message by name: messages from those clients go to the registered sinks in
// turn and then to the service's own message map (entry "_DEFAULT_" for the rest);
// answers to the service's clients go to the client that sent the request; timer
// messages go to their sink or to the service. SIGINT and SIGTERM arrive as
// "SYSTEM::SIGNAL-INT"; after that message or "SYSTEM::REBOOT" the loop ends.
class cService : public cMessageTarget {
public:
    cService();
    ~cService() override;

    // Opens the access point on 127.0.0.1 and `port` (0: none). The property
    // "<name>.sap" ("address:port") overrides the port, so tests and the box can
    // place services on other ports. False when the port cannot be opened.
    virtual bool Init(const std::string& name, unsigned short port);
    // Runs the service; the default enters ProcessMessages.
    virtual int Run();
    virtual void DeInit();

    // Handles messages until ExitService.
    void ProcessMessages();
    // One turn of the loop: waits up to `timeoutMs` (-1: until something happens)
    // and handles what came. True when anything was handled.
    bool RunOnce(int timeoutMs);
    void ExitService();
    bool IsExiting() const;

    // Sinks are offered messages in registration order. Clients register too; they
    // receive only the messages of their own connection.
    void RegisterMessageSink(cMessageSink* sink);
    void UnRegisterMessageSink(cMessageSink* sink);

    // Hands a message to the service's own message map, as if it had arrived.
    void DispatchToService(cMsg& msg);

    const std::string& GetName() const;
    // The port of the open access point, or 0.
    unsigned short GetPort() const;

    // The framework's inner state, for its own classes.
    cServiceCore& Core() { return *m_core; }

private:
    std::unique_ptr<cServiceCore> m_core;
};

} // namespace fwk
