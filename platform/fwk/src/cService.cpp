/*
 * The public face of a service: its calls pass to a cServiceCore, which holds the name, the
 * listener, the channels and the loop. Init comes first, then Run turns the loop until something
 * sets exiting, and DeInit closes the channels and the listener.
 */
#include "fwk/cService.h"

#include "cServiceCore.h"
#include "fwk/cHelper.h"
#include "fwk/cMessageSink.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_socket_addr.h"

namespace fwk {

cService::cService() : m_core(new cServiceCore(this)) {}

cService::~cService() = default;

bool cService::Init(const std::string& name, unsigned short port) {
    m_core->name = name;
    // A configured access point overrides the port argument. Its address part is not used, since
    // Listen binds to loopback.
    const std::string sap = fwkProperties().GetStringForKey(name + ".sap", "");
    if (!sap.empty()) {
        s_socket_addr address;
        if (!address.InitFromString(sap, port)) {
            FWK_TRACE("FWK", "030", 1, "invalid access point " + sap, name);
            return false;
        }
        port = address.GetPort();
    }
    // Port 0 means no listener; such a service can still connect out.
    if (port != 0 && !m_core->Listen(port)) {
        FWK_TRACE("FWK", "031", 1, "cannot open access point 127.0.0.1:" + std::to_string(port), name);
        return false;
    }
    return true;
}

int cService::Run() {
    ProcessMessages();
    return 0;
}

void cService::DeInit() {
    m_core->CloseAllChannels();
    m_core->StopListening();
}

void cService::ProcessMessages() {
    while (!m_core->exiting) {
        // Sleeps until something happens. The flag is tested between turns, so ExitService lets
        // the current turn finish.
        m_core->RunOnce(-1);
    }
}

bool cService::RunOnce(int timeoutMs) { return m_core->RunOnce(timeoutMs); }

void cService::ExitService() { m_core->exiting = true; }

bool cService::IsExiting() const { return m_core->exiting; }

void cService::RegisterMessageSink(cMessageSink* sink) {
    if (sink != nullptr) {
        m_core->AddSink(sink);
    }
}

void cService::UnRegisterMessageSink(cMessageSink* sink) { m_core->RemoveSink(sink); }

void cService::DispatchToService(cMsg& msg) { m_core->DispatchToService(msg); }

const std::string& cService::GetName() const { return m_core->name; }

unsigned short cService::GetPort() const { return m_core->Port(); }

} // namespace fwk
