/*
 * Holds the results of a switch request, one entry per reported relay switch, and moves them to
 * and from bytes. The list owns its entries, which come in through AddSwitchResponse or
 * Deserialize and are deleted by the destructor. A version and a one-byte count precede the
 * entries. The server also uses the byte form to keep an answer and rebuild it for a repeated
 * request, so what Serialize writes must be enough for Deserialize to restore the whole result.
 */
#include "switchio/ccRelaisSwitchResponse.h"

#include "FormText.h"

#include "fwk/cObjectFactory.h"

namespace switchIO {

fwk::RegisterObject<ccRelaisSwitchResponse> r_ccRelaisSwitchResponse;

namespace {
constexpr const char* kUnit = "RelaisSwitchResponse.cpp";
} // namespace

bool ccRelaisSwitchResponse::SwitchResponse::Serialize(fwk::cSerializeBuffer& buffer) const {
    m_relaisName.Serialize(buffer);
    m_relaisCommand.Serialize(buffer);
    m_priority.Serialize(buffer);
    m_duration.Serialize(buffer);
    m_switchResult.Serialize(buffer);
    m_switchRejectReason.Serialize(buffer);
    return true;
}

// The version comes from the enclosing response, as entries carry none of their own. The chained
// reads follow the order in Serialize and stop at the first failure, leaving the later fields as
// they were.
bool ccRelaisSwitchResponse::SwitchResponse::Deserialize(int version,
                                                         fwk::cSerializeBuffer& buffer) {
    if (!fwk::ISerialize::IsVersion(version, 1)) {
        SWITCHIO_TRACE(kUnit, "SWITCHIO", "103", 1,
                       "ccRelaisSwitchResponse::SwitchResponse::Deserialize invalid version " +
                           std::to_string(version));
        return false;
    }
    return m_relaisName.Deserialize(buffer) && m_relaisCommand.Deserialize(buffer) &&
           m_priority.Deserialize(buffer) && m_duration.Deserialize(buffer) &&
           m_switchResult.Deserialize(buffer) && m_switchRejectReason.Deserialize(buffer);
}

std::string ccRelaisSwitchResponse::SwitchResponse::ToString(const std::string& format) const {
    return "relay=" + m_relaisName.ToString(format) +
           ", command=" + m_relaisCommand.ToString(format) +
           ", priority=" + m_priority.ToString(format) +
           ", duration=" + m_duration.ToString(format) +
           ", switchResult=" + m_switchResult.ToString(format) +
           ", switchRejectReason=" + m_switchRejectReason.ToString(format);
}

// Clones each entry, since both objects delete their own list when they end.
ccRelaisSwitchResponse::ccRelaisSwitchResponse(const ccRelaisSwitchResponse& other)
    : fwk::ISerialize(other) {
    for (const SwitchResponse* response : other.m_responses) {
        m_responses.push_back(new SwitchResponse(*response));
    }
}

ccRelaisSwitchResponse::~ccRelaisSwitchResponse() {
    for (SwitchResponse* response : m_responses) {
        delete response;
    }
    m_responses.clear();
}

// A non-null response belongs to this object from the call on: when the list is full it is traced,
// deleted and reported with false, so the caller must not delete it again.
bool ccRelaisSwitchResponse::AddSwitchResponse(SwitchResponse* response) {
    if (response == nullptr) {
        return false;
    }
    if (GetSwitchResponseCount() >= MaxSwitchResponses) {
        SWITCHIO_TRACE(kUnit, "SWITCHIO", "112", 1,
                       "ccRelaisSwitchResponse::AddSwitchResponse: more than " +
                           std::to_string(MaxSwitchResponses) + " entries");
        delete response;
        return false;
    }
    m_responses.push_back(response);
    return true;
}

bool ccRelaisSwitchResponse::Serialize(fwk::cSerializeBuffer& buffer) const {
    // AddSwitchResponse already keeps to the limit, but Deserialize fills the list directly, so
    // the size is tested again before the first byte is written.
    if (GetSwitchResponseCount() > MaxSwitchResponses) {
        SWITCHIO_TRACE(kUnit, "SWITCHIO", "113", 1,
                       "ccRelaisSwitchResponse::Serialize: more than " +
                           std::to_string(MaxSwitchResponses) + " entries");
        return false;
    }
    SerializeVersion(buffer);
    fwk::s_basic_int<signed char>(static_cast<signed char>(GetSwitchResponseCount()))
        .Serialize(buffer);
    for (const SwitchResponse* response : m_responses) {
        if (!response->Serialize(buffer)) {
            return false;
        }
    }
    return true;
}

// Appends to the list instead of clearing it first, so it is meant for a newly created object, as
// in the server's repeat path. A false result may leave the entries that were read before the
// failure.
bool ccRelaisSwitchResponse::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int read = DeserializeVersion(buffer);
    if (!IsVersion(read, Version())) {
        SWITCHIO_TRACE(kUnit, "SWITCHIO", "103", 1,
                       "ccRelaisSwitchResponse::Deserialize invalid version " +
                           std::to_string(read & 0xFF));
        return false;
    }
    fwk::s_basic_int<signed char> count;
    if (!count.Deserialize(buffer)) {
        return false;
    }
    // The count is a signed byte: 3 reads three entries, while 0 or a negative value reads none
    // and still succeeds.
    for (int i = 0; i < count; ++i) {
        auto* response = new SwitchResponse();
        // Ownership passes to the list only with the push_back below, so a failed entry must be
        // deleted here.
        if (!response->Deserialize(read & 0xFF, buffer)) {
            delete response;
            return false;
        }
        m_responses.push_back(response);
    }
    return true;
}

std::string ccRelaisSwitchResponse::ToString(const std::string& format) const {
    std::string text = format == "SI"
                           ? "ccRelaisSwitchResponse: [ "
                           : "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + " [ ";
    for (const SwitchResponse* response : m_responses) {
        text += response->ToString(format) + "; ";
    }
    return text + " ]";
}

} // namespace switchIO
