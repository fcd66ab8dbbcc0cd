/*
 * Runs a separate peer program whose answer is set through its command line. The constructor turns
 * an optional payload into hex text of its tagged serialized form, and Start passes that on with
 * the answer name and error text.
 */
#include "fwktest/ScriptedService.h"

#include "fwk/cObjectFactory.h"
#include "fwk/cSerializeBuffer.h"
#include "fwktest/Bytes.h"

#include <vector>

namespace fwktest {

ScriptedService::ScriptedService(const std::string& answerName, const std::string& errorText,
                                 const fwk::ISerialize* payload)
    : m_answerName(answerName), m_errorText(errorText) {
    // A null payload leaves the hex empty, and Start then leaves out the payload option.
    if (payload != nullptr) {
        fwk::cSerializeBuffer tagged;
        fwk::cObjectFactory::Serialize(*payload, tagged);
        m_payloadHex = Hex(tagged);
    }
}

bool ScriptedService::Start(unsigned short port) {
    std::vector<std::string> arguments = {"-script.sap", "127.0.0.1:" + std::to_string(port),
                                          "-script.answer", m_answerName};
    if (!m_errorText.empty()) {
        arguments.insert(arguments.end(), {"-script.error", m_errorText});
    }
    if (!m_payloadHex.empty()) {
        arguments.insert(arguments.end(), {"-script.payload", m_payloadHex});
    }
    m_process = std::make_unique<ChildProcess>(BinDir() + "/fwk_script_peer", arguments);
    return WaitForPort(port, 10000);
}

} // namespace fwktest
