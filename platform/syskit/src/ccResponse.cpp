/*
 * Carries the result of a request through a byte buffer together with an optional object that it
 * owns by one reference. Serialize and Deserialize must handle the fields in the same order, since
 * apart from the version header and the object flag nothing in the class marks where a field
 * begins. Each change of the held object goes through AssignObject, which keeps the reference
 * count balanced.
 */
#include "syskit/ccResponse.h"

#include "fwk/RegisterObject.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cTracepoint.h"

namespace sysk {

fwk::RegisterObject<ccResponse> r_ccResponse;

ccResponse::ccResponse(bool success, fwk::s_basic_int<unsigned short, 1> code,
                       const std::string& indication)
    : m_success(success), m_code(code), m_indication(indication) {}

ccResponse::~ccResponse() {
    AssignObject(nullptr);
}

void ccResponse::AssignObject(fwk::ISerialize* object) {
    // The member is switched before the old object is released, so it never points to an object
    // that is already gone.
    fwk::ISerialize* old = m_object;
    m_object = object;
    if (old != nullptr) {
        old->Release();
    }
}

void ccResponse::ShareObject(fwk::ISerialize* object) {
    if (object != nullptr) {
        // The reference is added before AssignObject drops the old one. Sharing the object already
        // held takes a count of 1 to 2 and back to 1; the other order would destroy it in between.
        object->AddRef();
    }
    AssignObject(object);
}

bool ccResponse::Serialize(fwk::cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    m_success.Serialize(buffer);
    m_code.Serialize(buffer);
    if (!m_indication.Serialize(buffer)) {
        return false;
    }
    fwk::s_bool(m_object != nullptr).Serialize(buffer);
    return m_object == nullptr || fwk::cObjectFactory::Serialize(*m_object, buffer);
}

bool ccResponse::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, 1)) {
        FWK_TRACE("SYSK", "150", 1,
                  "ccResponse::Deserialize invalid version " + std::to_string(version & 0xFF), "");
        return false;
    }
    fwk::s_bool hasObject;
    // Reading stops at the first field that fails; the fields before it already have their new
    // values, and the object held so far stays.
    if (!m_success.Deserialize(buffer) || !m_code.Deserialize(buffer) ||
        !m_indication.Deserialize(buffer) || !hasObject.Deserialize(buffer)) {
        return false;
    }
    // The reference to the rebuilt object passes to this response; a flag of false clears an
    // object held before.
    AssignObject(hasObject ? fwk::cObjectFactory::Deserialize(buffer) : nullptr);
    // A set flag with no object means the factory could not rebuild it, and that counts as a
    // failed read.
    return !hasObject || m_object != nullptr;
}

std::string ccResponse::ToString(const std::string& format) const {
    std::string text = "success=" + m_success.ToString("") + ", code=" + m_code.ToString("") +
                       ", indic=" + m_indication.str();
    if (m_object != nullptr) {
        text += ", object=" + m_object->ToString(format);
    }
    // "SI" leaves out the type prefix; the held object was already written with the same format.
    if (format == "SI") {
        return text;
    }
    return "typeinfo=" + fwk::cObjectFactory::ToString(this, "") + ", " + text;
}

} // namespace sysk
