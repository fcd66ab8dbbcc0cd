#pragma once

#include "fwk/ISerialize.h"
#include "fwktest/Process.h"

#include <memory>
#include <string>

namespace fwktest {

// A service in a process of its own (fwk_script_peer) that answers every request of
// a client of any name with one scripted answer under the request's transaction id:
// its name, its error text and its payload, of any type, even one that service does
// not know, and even one that no real service would send.
class ScriptedService {
public:
    // Ready once Start has returned true; `payload` may be null.
    ScriptedService(const std::string& answerName, const std::string& errorText,
                    const fwk::ISerialize* payload);
    // Starts the process on 127.0.0.1:port and waits until it listens.
    bool Start(unsigned short port);

private:
    std::string m_answerName;
    std::string m_errorText;
    std::string m_payloadHex;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace fwktest
