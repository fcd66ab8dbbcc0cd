#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_string.h"

#include <string>

namespace sysk {

// The generic answer of a synchronous request: success flag, a 16-bit code, an
// indication (the reason of a failure, empty on success) and an optional object.
// Byte form: version header, success, code, indication, a flag telling whether an
// object follows, then the object in the object factory's type-tagged form.
class ccResponse : public fwk::ISerialize {
public:
    ccResponse() = default;
    ccResponse(bool success, fwk::s_basic_int<unsigned short, 1> code,
               const std::string& indication);
    ~ccResponse() override;
    // The object is held by reference: copies would have to agree on who releases it.
    ccResponse(const ccResponse&) = delete;
    ccResponse& operator=(const ccResponse&) = delete;

    // Takes the caller's reference; an object held before is released.
    void AssignObject(fwk::ISerialize* object);
    // Takes a reference of its own, the caller keeps its own; null leaves no object.
    void ShareObject(fwk::ISerialize* object);

    bool GetSuccess() const { return m_success; }
    const std::string& GetIndic() const { return m_indication; }
    // The object as T, or null when there is none or it is of another class.
    template <typename T> T* GetObject() const { return dynamic_cast<T*>(m_object); }

    static std::string sTypeName() { return "ccResponse"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    // False for an object that cannot be rebuilt (unknown type, bad bytes): the
    // response then holds none.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_bool m_success;
    fwk::s_basic_int<unsigned short, 1> m_code;
    fwk::s_string m_indication;
    fwk::ISerialize* m_object = nullptr;
};

} // namespace sysk
