/*
 * Three payloads made of byte blocks, each built on one template whose second argument sets how
 * many fields there are. A class supplies its element, child names and labels as constants, and
 * its accessors reach the blocks by fixed index. That index ties everything together: a name, its
 * label and its accessor have to stand for the same position.
 */
#pragma once

#include "kmb/ccKmbAdminPayload.h"

namespace kmb {

// The certificates a HAN peer posts for import into the security module.
class ccKmbSmCert : public ccKmbBytesPayload<ccKmbSmCert, 3> {
public:
    static std::string sTypeName() { return "ccKmbSmCert"; }
    static constexpr const char* kElement = "sm-cert";
    static constexpr const char* kTraceId = "903";
    // Index 1 is "wan-sig" here, "wanSig" in kLabels and the block behind GetWanSig(), so an entry
    // moved in one place must move in all three.
    static constexpr const char* kChildren[3] = {"wan-tls", "wan-sig", "wan-enc"};
    static constexpr const char* kLabels[3] = {"wanTls", "wanSig", "wanEnc"};
    static constexpr const char* kFirstSeparator = ", ";

    fwk::cData& GetWanTls() { return m_fields[0].GetData(); }
    fwk::cData& GetWanSig() { return m_fields[1].GetData(); }
    fwk::cData& GetWanEnc() { return m_fields[2].GetData(); }
};

// The certificate requests the security module made.
class ccKmbSmCsr : public ccKmbBytesPayload<ccKmbSmCsr, 4> {
public:
    static std::string sTypeName() { return "ccKmbSmCsr"; }
    static constexpr const char* kElement = "sm-csr";
    static constexpr const char* kTraceId = "903";
    // The first three positions match the certificate payload; the container comes fourth, which
    // is why the template count is 4 here.
    static constexpr const char* kChildren[4] = {"wan-tls", "wan-sig", "wan-enc", "container"};
    static constexpr const char* kLabels[4] = {"wanTls", "wanSig", "wanEnc", "container"};
    static constexpr const char* kFirstSeparator = ", ";

    void SetWanTls(const fwk::cData& data) { m_fields[0] = data; }
    void SetWanSig(const fwk::cData& data) { m_fields[1] = data; }
    void SetWanEnc(const fwk::cData& data) { m_fields[2] = data; }
    void SetContainer(const fwk::cData& data) { m_fields[3] = data; }
};

// A challenge of the security module.
class ccKmbSmChallenge : public ccKmbBytesPayload<ccKmbSmChallenge, 1> {
public:
    static std::string sTypeName() { return "ccKmbSmChallenge"; }
    static constexpr const char* kElement = "sm-challenge";
    static constexpr const char* kTraceId = "903";
    static constexpr const char* kChildren[1] = {"challenge"};
    static constexpr const char* kLabels[1] = {"challenge"};
    static constexpr const char* kFirstSeparator = "";

    void SetChallenge(const fwk::cData& data) { m_fields[0] = data; }
};

} // namespace kmb
