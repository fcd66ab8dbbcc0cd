#pragma once

#include "fwk/cMsg.h"
#include "fwk/cService.h"
#include "fwk/cServiceClient.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace fwktest {

// Turns the loops of the given services of this process in turn until `done` holds
// or the wait (in real time) ends; true when it holds. A service and the clients of
// another service in the same test process can only talk through sends that do not
// wait for their answer.
bool RunUntil(std::initializer_list<fwk::cService*> services, const std::function<bool()>& done,
              int timeoutMs = 5000);
// Waits, without turning any loop, until `done` holds or the wait ends.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

// A plain TCP connection to 127.0.0.1:port, as a broken or hostile process would
// open it, from `source` (another peer is another address of 127.0.0.0/8); -1 when
// it fails.
int RawConnect(unsigned short port, const std::string& source = "127.0.0.1");
// The bytes of a whole hello frame naming `clientName` in its older form, without
// the proof of the box's bus key that every peer must now give.
std::string HelloFrame(const std::string& clientName);
// The bus form of a message as one frame.
std::string Frame(const fwk::cMsg& msg);
// Reads one whole frame from a raw connection; `turn` runs between the reads (the
// loop of a service in this process). False when none is whole within the wait.
bool ReadFrame(int fd, fwk::cMsg& msg, const std::function<void()>& turn = nullptr, int timeoutMs = 5000);
// A raw connection's hello as a client of the box makes it: reads the challenge of
// the service on `port`, answers with `clientName` and the proof of the box's key
// (fwk::cBusKey) and reads the service's welcome. True once welcomed.
bool RawHello(int fd, unsigned short port, const std::string& clientName,
              const std::function<void()>& turn = nullptr);

// A client of any name, as another process of the box or a stranger would connect:
// it records every message of its connection, its connect and close
// ("TEST::ON-CONNECT", "TEST::ON-CLOSE") included.
class RecordingClient : public fwk::cServiceClient {
public:
    RecordingClient(fwk::cService* service, const std::string& name, unsigned short port);
    ~RecordingClient() override;

    bool DispatchMessage(fwk::cMsg& msg) override;
    // The first message of that name received, or null.
    const fwk::cMsg* Find(const std::string& name) const;

    std::vector<fwk::cMsg> received;
};

} // namespace fwktest
