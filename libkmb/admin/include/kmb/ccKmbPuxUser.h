#pragma once

#include "kmb/IKmbUserReference.h"
#include "kmb/cKmbProfile.h"
#include "kmb/cKmbProfileFolder.h"

#include "accessio/accessio.h"

namespace kmb {

// What tells the user side of the access-service profiles from the role side.
struct KmbAccessTexts {
    const char* element;       // the profile's element: "usermanagement"
    const char* noNode;        // "no xml node for puxuser-profile"
    const char* noChildren;    // "no child nodes in puxuser-profile"
    const char* recordElement; // the record's element: "user-profile"
};

// A profile that wraps one record of the access service (a user or a role). While
// change notices are enabled, every store and removal is first handed to the access
// service through the host, whose answer decides whether the row changes.
class cKmbAccessProfile : public cKmbProfile {
public:
    cKmbAccessProfile(const std::string& type, const std::string& id,
                      const std::string& description, const char* table, const char* word,
                      const KmbAccessTexts& texts);

    ResourceProcessed ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      unsigned int fragmentation, const std::string& verb,
                                      fwk::s_map_string_string* query,
                                      fwk::s_list_iserialize* objects) override;
    using cKmbProfile::Deserialize;
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override;

protected:
    const char* DefaultElement() const override { return m_texts.element; }
    const char* VersionTraceId() const override { return "903"; }
    bool SerializeFields(fwk::cSerializeBuffer& buffer) const override;
    bool DeserializeFields(fwk::cSerializeBuffer& buffer) override;
    bool SerializeXmlFields(xmlNode* node) const override;

    virtual fwk::ISerialize& Record() = 0;
    virtual const fwk::ISerialize& Record() const = 0;
    // Makes the record ready for the access service before a store (a user's
    // password); false refuses the store with `error`.
    virtual bool PrepareStore(std::string& /*error*/) { return true; }
    // Makes the record ready for its row (a user keeps no plain password there).
    virtual void PrepareRow() {}
    // The access service's add/change and delete, through the host.
    virtual bool HostAddChange(const fwk::s_uuid& tid, const std::string& requestUser,
                               std::string& error) = 0;
    virtual bool HostDelete(const fwk::s_uuid& tid, std::string& error) = 0;

private:
    void Post(const fwk::s_uuid& tid, fwk::cChannel* channel, secureIO::ccSecurityContext* context);
    void Delete(const fwk::s_uuid& tid, fwk::cChannel* channel);

    KmbAccessTexts m_texts;
};

// A user of the access service. A posted password of "*****" or none leaves the
// stored password as it is; the row keeps only the password's digest.
class ccKmbPuxUserProfile : public cKmbAccessProfile, public IKmbUserReference {
public:
    ccKmbPuxUserProfile();
    explicit ccKmbPuxUserProfile(const std::string& id);

    static std::string sTypeName() { return "ccKmbPuxUserProfile"; }
    std::string TypeName() const override { return sTypeName(); }

    const accessIO::User& GetUserReference() const override { return m_user; }
    // An unsalted digest is replaced by a salted one in the profile's row.
    void RenewDigest(const std::string& password) override;
    void SetUserName(const std::string& name) { m_user.SetUserName(name); }
    void SetFullUserName(const std::string& name) { m_user.SetFullUserName(name); }
    void SetCompanyName(const std::string& name) { m_user.SetCompanyName(name); }
    void SetRoleName(const std::string& name) { m_user.SetRoleName(name); }
    void SetPassword(const std::string& password) { m_user.SetPassword(password); }
    void SetUserRight(accessIO::RightIdEnum id, accessIO::UserRightRightEnum granted) {
        m_user.SetUserRight(id, granted);
    }
    void SetSystemDefined(bool systemDefined) { m_user.SetSystemDefined(systemDefined); }

    // Asks the access service, through the host, whether the user is valid.
    bool Validate(std::string& error) override;

protected:
    fwk::ISerialize& Record() override { return m_user; }
    const fwk::ISerialize& Record() const override { return m_user; }
    bool PrepareStore(std::string& error) override;
    void PrepareRow() override { m_user.ForgetPassword(); }
    bool HostAddChange(const fwk::s_uuid& tid, const std::string& requestUser,
                       std::string& error) override;
    bool HostDelete(const fwk::s_uuid& tid, std::string& error) override;

private:
    accessIO::User m_user;
};

// A role of the access service.
class ccKmbPuxRoleProfile : public cKmbAccessProfile {
public:
    ccKmbPuxRoleProfile();
    explicit ccKmbPuxRoleProfile(const std::string& id);

    static std::string sTypeName() { return "ccKmbPuxRoleProfile"; }
    std::string TypeName() const override { return sTypeName(); }

    const accessIO::Role& GetRoleReference() const { return m_role; }
    void SetRoleName(const std::string& name) { m_role.SetRoleName(name); }
    void SetUserRight(accessIO::RightIdEnum id, accessIO::UserRightRightEnum granted,
                      accessIO::UserRightExclusiveEnum exclusive) {
        m_role.SetUserRight(id, granted, exclusive);
    }
    void SetPriority(unsigned char priority) { m_role.SetPriority(priority); }
    void SetSystemDefined(bool systemDefined) { m_role.SetSystemDefined(systemDefined); }

    bool Validate(std::string& error) override;

protected:
    fwk::ISerialize& Record() override { return m_role; }
    const fwk::ISerialize& Record() const override { return m_role; }
    bool HostAddChange(const fwk::s_uuid& tid, const std::string& requestUser,
                       std::string& error) override;
    bool HostDelete(const fwk::s_uuid& tid, std::string& error) override;

private:
    accessIO::Role m_role;
};

// The folder of the access-service users below cls.
class ccKmbPuxUser : public cKmbProfileFolder {
public:
    ccKmbPuxUser();
    static std::string sTypeName() { return "ccKmbPuxUser"; }
    std::string TypeName() const override { return sTypeName(); }

protected:
    const char* DefaultElement() const override { return "user"; }
    const char* VersionTraceId() const override { return "907"; }
    cKmbObject* AsProfile(fwk::ISerialize* object) const override;
};

// The folder of the access-service roles below cls.
class ccKmbPuxRole : public cKmbProfileFolder {
public:
    ccKmbPuxRole();
    static std::string sTypeName() { return "ccKmbPuxRole"; }
    std::string TypeName() const override { return sTypeName(); }

protected:
    const char* DefaultElement() const override { return "role"; }
    const char* VersionTraceId() const override { return "907"; }
    cKmbObject* AsProfile(fwk::ISerialize* object) const override;
};

} // namespace kmb
