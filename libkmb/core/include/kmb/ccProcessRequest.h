#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_string.h"

#include <string>

namespace fwk {
class s_list_iserialize;
class s_map_string_string;
} // namespace fwk

namespace kmb {

// A resource request: verb, resource path, query parameters, request objects and
// the fragmentation the answer may use; the profile id only for requests the
// processor sends to a remote HAN peer; the source, the address of the HAN peer a
// request comes from, set by the HAN manager from the peer's connection (a peer has no
// say in it). Holds one reference on its list and map.
class ccProcessRequest : public fwk::ISerialize {
public:
    ccProcessRequest() = default;
    // Takes over `queryParams` and `objects` (either may be null).
    ccProcessRequest(const std::string& verb, const std::string& resource,
                     fwk::s_map_string_string* queryParams, fwk::s_list_iserialize* objects,
                     unsigned int fragmentation);
    ~ccProcessRequest() override;
    ccProcessRequest(const ccProcessRequest&) = delete;
    ccProcessRequest& operator=(const ccProcessRequest&) = delete;

    const std::string& GetProfileId() const { return m_profileId; }
    void SetProfileId(const std::string& id) { m_profileId = id; }
    const std::string& GetSource() const { return m_source; }
    void SetSource(const std::string& source) { m_source = source; }
    const std::string& GetVerb() const { return m_verb; }
    const std::string& GetResource() const { return m_resource; }
    unsigned int GetFragmentation() const { return m_fragmentation; }
    // Borrowed.
    fwk::s_list_iserialize* GetRequestObjects() const { return m_objects; }
    fwk::s_map_string_string* GetQueryParams() const { return m_queryParams; }

    static std::string sTypeName() { return "ccProcessRequest"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    // For a fresh request, as the object factory makes it.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    // For traces: every query value is masked but those of the harmless keys.
    std::string ToString(const std::string& format) const override;

    // True for the few query keys whose values may show in a trace ("method", "scope",
    // "name", "process"); any other key's value may be a secret, whatever its name.
    static bool IsHarmlessKey(const std::string& key);

private:
    fwk::s_string m_profileId;
    fwk::s_string m_verb;
    fwk::s_string m_resource;
    fwk::s_basic_int<unsigned int, 1> m_fragmentation;
    fwk::s_list_iserialize* m_objects = nullptr;
    fwk::s_map_string_string* m_queryParams = nullptr;
    // Last in the byte form: older senders leave it out.
    fwk::s_string m_source;
};

} // namespace kmb
