#pragma once

#include "kmb/cKmbProfile.h"
#include "kmb/cKmbProfileFolder.h"

#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_socket_addr.h"
#include "fwk/s_string.h"

namespace kmb {

// A HAN session endpoint: a port the box listens on, or (port 0) an address it
// connects to.
class ccKmbHanProfile : public cKmbProfile {
public:
    ccKmbHanProfile();
    explicit ccKmbHanProfile(const std::string& id);

    static std::string sTypeName() { return "ccKmbHanProfile"; }
    std::string TypeName() const override { return sTypeName(); }
    int Version() const override { return 2; }

    bool GetEnable() const { return m_enable; }
    void SetEnable(bool enable) { m_enable = enable; }
    unsigned short GetPort() const { return m_port; }
    void SetPort(unsigned short port) { m_port = port; }
    const fwk::s_socket_addr& GetIpAddress() const { return m_address; }
    std::string GetWanID() const { return m_wanId.str(); }

    // Version 1 forms carry neither address nor WAN id.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    using cKmbProfile::Deserialize;
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override;
    // The profiles "service" and "consumer" need a port.
    bool Validate(std::string& error) override;

protected:
    const char* DefaultElement() const override { return "han-profile"; }
    const char* VersionTraceId() const override { return "910"; }
    bool SerializeFields(fwk::cSerializeBuffer& buffer) const override;
    bool SerializeXmlFields(xmlNode* node) const override;
    bool HostValidate(std::string& error) override;
    void HostStored() override;
    void HostRemoved() override;
    std::string RemoveRefusal() const override;

private:
    fwk::s_bool m_enable;
    fwk::s_basic_int<unsigned short, 1> m_port;
    fwk::s_socket_addr m_address;
    fwk::s_string m_wanId;
};

// The HAN profile folder, with the method "status".
class ccKmbHan : public cKmbProfileFolder {
public:
    ccKmbHan();
    static std::string sTypeName() { return "ccKmbHan"; }
    std::string TypeName() const override { return sTypeName(); }
    bool InitWithKmbProcessor(cKmbProcessor* processor) override;

    // "status": one HAN status whose entry "status" reads "DOWN".
    ResourceProcessed MethodStatus(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                   secureIO::ccSecurityContext* context, unsigned int fragmentation,
                                   fwk::s_map_string_string* query,
                                   fwk::s_list_iserialize* objects);

protected:
    const char* DefaultElement() const override { return "han"; }
    const char* VersionTraceId() const override { return "919"; }
    cKmbObject* AsProfile(fwk::ISerialize* object) const override;
};

} // namespace kmb
