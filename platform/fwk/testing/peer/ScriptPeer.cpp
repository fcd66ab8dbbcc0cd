// The process behind fwktest::ScriptedService: answers every request of any client
// with the answer its properties give ("script.answer", "script.error" and
// "script.payload", a payload's type-tagged bytes in hexadecimal).
#include "fwk/ISerialize.h"
#include "fwk/cChannel.h"
#include "fwk/cMessageSink.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cService.h"
#include "fwk/fwk.h"
#include "fwk/s_string.h"
#include "fwktest/Bytes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// A payload written as the bytes it was given, under the type name it was given:
// this process need not know the type.
class cRawPayload : public fwk::ISerialize {
public:
    cRawPayload(std::string typeName, std::vector<unsigned char> bytes)
        : m_typeName(std::move(typeName)), m_bytes(std::move(bytes)) {}
    int Version() const override { return 1; }
    std::string TypeName() const override { return m_typeName; }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    // Adds no version of its own: whatever the receiver expects at the start of the object must
    // already be among the scripted bytes.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override {
        return buffer.Write(m_bytes.data(), m_bytes.size());
    }
    // Refuses to read, as this payload is built from the properties and then sent.
    bool Deserialize(fwk::cSerializeBuffer&) override { return false; }
    std::string ToString(const std::string&) const override { return m_typeName; }

private:
    std::string m_typeName;
    std::vector<unsigned char> m_bytes;
};

// Answers each request inside ProcessMsg, reading the script from the properties anew each time.
// It registers itself with the service when built and unregisters when destroyed, so the service
// must outlive it.
class cScript : public fwk::cMessageSink {
public:
    explicit cScript(fwk::cService* service) : cMessageSink(service, "script") {
        service->RegisterMessageSink(this);
    }
    ~cScript() override { GetService()->UnRegisterMessageSink(this); }
    bool ProcessMsg(fwk::cMsg& msg) override {
        // Connects and closes are not requests, and a message without a channel has nowhere to
        // send an answer; they count as handled.
        if (msg.GetChannel() == nullptr || msg == "SOCKET::CONNECT" || msg == "SOCKET::CLOSE") {
            return true;
        }
        fwk::cPropertyList& properties = fwk::fwkProperties();
        fwk::cMsg answer(properties.GetStringForKey("script.answer", ""));
        // The transaction id and tag are taken over from the request so that the client can match
        // the answer to it.
        answer.SetTid(msg.GetTid());
        answer.SetTag(msg.GetTag());
        answer.SetErrorText(properties.GetStringForKey("script.error", ""));
        fwk::cSerializeBuffer tagged =
            fwktest::FromHex(properties.GetStringForKey("script.payload", ""));
        fwk::s_string typeName;
        std::uint32_t length = 0;
        const unsigned char* body = nullptr;
        // The tagged form is a type name, a body length and the body. If one of them cannot be
        // read, the answer goes out without an object.
        if (typeName.Deserialize(tagged) && tagged.ReadInt(length) &&
            (body = tagged.Take(length)) != nullptr) {
            // Copies the body, so that the payload owns its bytes and does not depend on the local
            // buffer.
            std::vector<unsigned char> bytes(body, body + length);
            answer.AssignObject(new cRawPayload(typeName.str(), std::move(bytes)));
        }
        msg.GetChannel()->Send(answer);
        return true;
    }
};

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    int result = 1;
    {
        // This block ends the script first, then the service, and both before fwkDeinit. The exit
        // code stays 1 when Init fails.
        fwk::cService service;
        cScript script(&service);
        if (service.Init("script", 0)) {
            service.Run();
            service.DeInit();
            result = 0;
        }
    }
    fwk::fwkDeinit(true);
    return result;
}
