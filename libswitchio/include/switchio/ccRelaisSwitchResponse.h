#pragma once

#include "switchio/RelayTypes.h"

#include "fwk/ISerialize.h"
#include "fwk/RegisterObject.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_string.h"

#include <list>
#include <string>

namespace switchIO {

// Payload of "SWITCHYARD::ON-REL-SWITCH-RES": one answer entry per command, carrying
// texts of the relay tables (_SwitchResultStrings, _SwitchRejectReasonStrings).
class ccRelaisSwitchResponse : public fwk::ISerialize {
public:
    // One answer entry; owned by its message.
    class SwitchResponse {
    public:
        SwitchResponse() = default;

        std::string getRelaisName() const { return m_relaisName; }
        void setRelaisName(std::string name) { m_relaisName = name; }
        std::string getRelaisCommand() const { return m_relaisCommand; }
        void setRelaisCommand(std::string command) { m_relaisCommand = command; }
        unsigned char getPriority() const { return m_priority; }
        void setPriority(unsigned char priority) { m_priority = priority; }
        std::string getDuration() const { return m_duration; }
        void setDuration(std::string duration) { m_duration = duration; }
        std::string getSwitchResult() const { return m_switchResult; }
        void setSwitchResult(std::string result) { m_switchResult = result; }
        std::string getSwitchRejectReason() const { return m_switchRejectReason; }
        void setSwitchRejectReason(std::string reason) { m_switchRejectReason = reason; }

        bool Serialize(fwk::cSerializeBuffer& buffer) const;
        // Fails on another version and on an entry cut short.
        bool Deserialize(int version, fwk::cSerializeBuffer& buffer);
        std::string ToString(const std::string& format) const;

    private:
        fwk::s_string m_relaisName;
        fwk::s_string m_relaisCommand;
        fwk::s_basic_int<unsigned char> m_priority;
        fwk::s_string m_duration;
        fwk::s_string m_switchResult;
        fwk::s_string m_switchRejectReason{" "};
    };

    using const_iterator = std::list<SwitchResponse*>::const_iterator;

    // The count travels as a signed byte.
    static constexpr int MaxSwitchResponses = 127;

    ccRelaisSwitchResponse() = default;
    // A deep copy.
    ccRelaisSwitchResponse(const ccRelaisSwitchResponse& other);
    ccRelaisSwitchResponse& operator=(const ccRelaisSwitchResponse&) = delete;
    ~ccRelaisSwitchResponse() override;

    static std::string sTypeName() { return "ccRelaisSwitchResponse"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    // Refuses, writing nothing, more entries than the count can carry.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    // Appends the entries read.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

    int GetSwitchResponseCount() const { return static_cast<int>(m_responses.size()); }
    const_iterator GetSwitchResponseListIterator() const { return m_responses.begin(); }
    const_iterator GetSwitchResponseListEnd() const { return m_responses.end(); }
    // Takes the entry. An answer that holds MaxSwitchResponses already refuses it:
    // the entry is deleted and the result is false.
    bool AddSwitchResponse(SwitchResponse* response);

private:
    std::list<SwitchResponse*> m_responses;
};

extern fwk::RegisterObject<ccRelaisSwitchResponse> r_ccRelaisSwitchResponse;

} // namespace switchIO
