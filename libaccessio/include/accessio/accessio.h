#pragma once

#include "fwk/ISerialize.h"
#include "fwk/TextTable.h"
#include "fwk/cData.h"
#include "fwk/s_basic_enum.h"

#include <array>
#include <cstdint>
#include <string>

namespace fwk {
class cSerializeBuffer;
}

// Users, roles and the rights they hold over the relays.
namespace accessIO {

// The rights a user or role can hold. 32 bits wide: readers take any number from
// outside, and only the lookups below care whether it names a right.
enum RightIdEnum : std::int32_t {
    Relay_Switch_Allowed = 0,
    Relay_GetStatus_Allowed = 1,
    Relay_SetConfig_Allowed = 2,
    No_Right = 3,
};
enum UserRightRightEnum : std::int32_t { NotGranted = 0, Granted = 1 };
enum UserRightExclusiveEnum : std::int32_t { NotExclusive = 0, Exclusive = 1 };

// The name of each right by its id. Ids from outside are looked up with RightName,
// never by indexing.
extern const char* const _UserRightStrings[4];
inline const char* RightName(long long id) {
    return fwk::TableText(_UserRightStrings, id);
}
// The number of rights a set holds: ids 0 to 2.
constexpr int kRightSlots = 3;

// One right: its id and two flags (bit 0 granted, bit 1 exclusive).
class UserRight {
public:
    UserRight() = default;
    UserRight(RightIdEnum id, UserRightRightEnum granted, UserRightExclusiveEnum exclusive);

    UserRightRightEnum GetGranted() const { return static_cast<UserRightRightEnum>(m_flags & 1); }
    // Sets bit 0 from bit 0 of `granted`; the exclusive bit stays.
    void SetGranted(UserRightRightEnum granted);
    bool IsExclusive() const { return (m_flags & 2) != 0; }
    RightIdEnum GetRightId() const { return m_id; }
    void SetRightId(RightIdEnum id) { m_id = id; }

    // The combination carries this right's id. An exclusive operand decides the
    // granted bit alone, the right-hand one first; otherwise + grants when either
    // grants and - when this one grants and `other` does not.
    UserRight operator+(const UserRight& other) const;
    UserRight operator-(const UserRight& other) const;

    // Byte form (no header of its own): the id as s_RightId, the flags as s_uint8.
    bool Serialize(fwk::cSerializeBuffer& buffer) const;
    // `version` is that of the enclosing record. The right changes only when both
    // fields were read.
    bool Deserialize(int version, fwk::cSerializeBuffer& buffer);
    // The "user-right" element: the right's name with "granted" and "exclusive".
    bool Serialize(xmlNode*& node, const char* name) const;
    bool Deserialize(xmlNode*& node, std::string& reason);
    std::string ToString(const std::string& format) const;

private:
    // The combination with `other` when neither is exclusive is `plainGranted`.
    UserRight Combined(const UserRight& other, bool plainGranted) const;

    RightIdEnum m_id = No_Right;
    std::uint8_t m_flags = 0;
};

// The three rights 0 to 2, each at the index of its id.
class UserRightSet {
public:
    explicit UserRightSet(bool exclusive = false);

    // A copy of the right; a default right for an id that names no slot.
    UserRight GetUserRight(RightIdEnum id) const;
    // Replaces the right at the id's index; an id that names no slot changes nothing.
    void SetUserRight(RightIdEnum id, UserRightRightEnum granted, UserRightExclusiveEnum exclusive);
    void SetUserRight(const UserRight& right);

    // Slot by slot, as UserRight combines.
    UserRightSet operator+(const UserRightSet& other) const;
    UserRightSet operator-(const UserRightSet& other) const;

    // Byte form: the count 3 as s_int32, then the rights in index order.
    bool Serialize(fwk::cSerializeBuffer& buffer) const;
    // Reads the count and that many rights, each stored at the index of its id; a
    // right that cannot be read or has an id outside 0 to 2 ends the read with false,
    // the rights stored before it kept.
    bool Deserialize(int version, fwk::cSerializeBuffer& buffer);
    // The "user-right-set" element: one "user-right" child per right.
    bool Serialize(xmlNode*& node, const char* name) const;
    bool Deserialize(xmlNode*& node, std::string& reason);
    std::string ToString(const std::string& format) const;

private:
    std::array<UserRight, kRightSlots> m_rights;
};

// A role and its rights. Travels only inside other payloads: not registered.
class Role : public fwk::ISerialize {
public:
    Role() = default;
    Role(const std::string& roleName, bool systemDefined);
    Role(const Role& other) = default;
    Role& operator=(const Role& other) = default;

    UserRight GetUserRight(RightIdEnum id) const { return m_rights.GetUserRight(id); }
    const UserRightSet& GetUserRightSet() const { return m_rights; }
    std::string GetRoleName() const { return m_roleName; }
    bool GetSystemDefined() const { return m_systemDefined; }
    unsigned char GetPriority() const { return m_priority; }
    void SetUserRight(RightIdEnum id, UserRightRightEnum granted,
                      UserRightExclusiveEnum exclusive) {
        m_rights.SetUserRight(id, granted, exclusive);
    }
    void SetRoleName(std::string roleName) { m_roleName = std::move(roleName); }
    void SetSystemDefined(bool systemDefined) { m_systemDefined = systemDefined; }
    void SetPriority(unsigned char priority) { m_priority = priority; }

    static std::string sTypeName() { return "Role"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    // The "role-profile" element.
    bool Serialize(xmlNode*& node, const char* name) const override;
    bool Deserialize(xmlNode*& node, std::string& reason) override;
    std::string ToString(const std::string& format) const override;

private:
    UserRightSet m_rights;
    std::string m_roleName;
    bool m_systemDefined = false;
    unsigned char m_priority = 255;
};

// A user: names, role, rights, and the password with its digest, a salted slow hash
// (fwk::cPasswordHash in its byte form, of "access.hash-iterations" rounds). A digest
// in the older unsalted form (a bare SHA-256) still checks. The password travels in
// the byte form only: no text or XML form shows it, and the
// memory that held it is wiped when it is replaced or the user ends.
class User : public fwk::ISerialize {
public:
    User() = default;
    explicit User(const std::string& userName);
    User(const User& other);
    User& operator=(const User& other);
    ~User() override;

    UserRight GetUserRight(RightIdEnum id) const { return m_rights.GetUserRight(id); }
    const UserRightSet& GetUserRightSet() const { return m_rights; }
    std::string GetRoleName() const { return m_roleName; }
    std::string GetUserName() const { return m_userName; }
    std::string GetFullUserName() const { return m_fullUserName; }
    std::string GetCompanyName() const { return m_companyName; }
    bool GetSystemDefined() const { return m_systemDefined; }
    std::string GetPassword() const { return m_password; }
    const fwk::cData& GetPasswordDigest() const { return m_digest; }
    unsigned char GetPriority() const { return m_priority; }
    // A copy whose rights are this user's combined (+) with its role's, and whose
    // priority is the role's; an unchanged copy without a role pointer.
    User GetEffectiveRigths() const;

    // The right is stored not exclusive.
    void SetUserRight(RightIdEnum id, UserRightRightEnum granted) {
        m_rights.SetUserRight(id, granted, NotExclusive);
    }
    void SetRoleName(std::string roleName) { m_roleName = std::move(roleName); }
    void SetUserName(std::string userName) { m_userName = std::move(userName); }
    void SetFullUserName(std::string name) { m_fullUserName = std::move(name); }
    void SetCompanyName(std::string name) { m_companyName = std::move(name); }
    void SetSystemDefined(bool systemDefined) { m_systemDefined = systemDefined; }
    // Stores the password and a fresh salted digest of it (none when no digest could
    // be made: the user then checks no password).
    void SetPassword(std::string password);
    // Wipes the password text; the digest stays, so the user can still be checked.
    void ForgetPassword() { ReplacePassword(""); }
    // Takes the password text and digest of another user (a password left unchanged).
    void TakePasswordOf(const User& other) {
        ReplacePassword(other.m_password);
        m_digest = other.m_digest;
    }
    // Not owned: whoever sets it keeps the role alive while the user points to it.
    void SetRolePtr(const Role* role) { m_role = role; }
    // True when the candidate is the password the digest was made from (compared in
    // constant time); false for every candidate while no digest is stored.
    bool ValidatePassword(std::string candidate) const;
    // True when the digest is in the older unsalted form: it is made anew from the
    // password at the next successful login.
    bool HasUnsaltedDigest() const;

    static std::string sTypeName() { return "User"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    // The "user-profile" element; its "password" is always "*****". The reader sets
    // the password text alone, the digest stays.
    bool Serialize(xmlNode*& node, const char* name) const override;
    bool Deserialize(xmlNode*& node, std::string& reason) override;
    std::string ToString(const std::string& format) const override;

private:
    void ReplacePassword(const std::string& password);

    UserRightSet m_rights;
    const Role* m_role = nullptr;
    std::string m_roleName;
    std::string m_userName;
    std::string m_fullUserName;
    std::string m_companyName;
    bool m_systemDefined = false;
    std::string m_password;
    fwk::cData m_digest;
    unsigned char m_priority = 0;
};

// The serialisable right id, type name "s_RightId": exactly the byte and text forms
// of an s_basic_int<int>.
using s_RightId = fwk::s_basic_enum<RightIdEnum, 1>;

// The names of the access service's messages.
extern const char* const msgName_RoleAddChangeRequest;
extern const char* const msgName_RoleAddChangeResponse;
extern const char* const msgName_RoleDeleteRequest;
extern const char* const msgName_RoleDeleteResponse;
extern const char* const msgName_RoleValidateRequest;
extern const char* const msgName_RoleValidateResponse;
extern const char* const msgName_UserAddChangeRequest;
extern const char* const msgName_UserAddChangeResponse;
extern const char* const msgName_UserDeleteRequest;
extern const char* const msgName_UserDeleteResponse;
extern const char* const msgName_UserInfoRequest;
extern const char* const msgName_UserInfoResponse;
extern const char* const msgName_UserValidateRequest;
extern const char* const msgName_UserValidateResponse;
extern const char* const msgName_UserValidatePasswordRequest;
extern const char* const msgName_UserValidatePasswordResponse;

} // namespace accessIO

namespace fwk {
template <> const char* const s_basic_enum_TypeTrait<accessIO::RightIdEnum>::typeTrait;
} // namespace fwk
