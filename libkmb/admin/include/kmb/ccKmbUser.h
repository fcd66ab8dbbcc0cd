#pragma once

#include "kmb/cKmbProfile.h"
#include "kmb/cKmbProfileFolder.h"

#include "fwk/s_data.h"
#include "fwk/s_string.h"

namespace kmb {

// A system user that may log in to the box: a role and either a password (with
// the name of its hash algorithm) or a certificate. The password never leaves the
// profile in XML or text.
class ccKmbUserProfile : public cKmbProfile {
public:
    ccKmbUserProfile();
    explicit ccKmbUserProfile(const std::string& id);

    static std::string sTypeName() { return "ccKmbUserProfile"; }
    std::string TypeName() const override { return sTypeName(); }

    std::string GetRole() const { return m_role.str(); }
    void SetRole(const std::string& role) { m_role = role; }
    std::string GetPassword() const { return m_password.str(); }
    std::string GetHashAlgo() const { return m_hashAlgo.str(); }
    const fwk::cData& GetCertAuth() const { return m_certAuth.GetData(); }
    void SetCertAuth(const fwk::cData& data) { m_certAuth = data; }

    ResourceProcessed ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      unsigned int fragmentation, const std::string& verb,
                                      fwk::s_map_string_string* query,
                                      fwk::s_list_iserialize* objects) override;
    using cKmbProfile::Deserialize;
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override;
    // The role must be one of the five roles of the box.
    bool Validate(std::string& error) override;

protected:
    const char* DefaultElement() const override { return "user-profile"; }
    const char* VersionTraceId() const override { return "903"; }
    bool SerializeFields(fwk::cSerializeBuffer& buffer) const override;
    bool DeserializeFields(fwk::cSerializeBuffer& buffer) override;
    bool SerializeXmlFields(xmlNode* node) const override;
    bool HostValidate(std::string& error) override;
    void HostStored() override;
    void HostRemoved() override;

private:
    fwk::s_string m_role;
    fwk::s_string m_password;
    fwk::s_string m_hashAlgo;
    fwk::s_data m_certAuth;
};

// The user profile folder.
class ccKmbUser : public cKmbProfileFolder {
public:
    ccKmbUser();
    static std::string sTypeName() { return "ccKmbUser"; }
    std::string TypeName() const override { return sTypeName(); }

protected:
    const char* DefaultElement() const override { return "user"; }
    const char* VersionTraceId() const override { return "907"; }
    cKmbObject* AsProfile(fwk::ISerialize* object) const override;
};

} // namespace kmb
