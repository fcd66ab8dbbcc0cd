#pragma once

#include "fwk/s_string.h"
#include "fwk/s_swt_switchhandler.h"
#include "kmb/cKmbProfile.h"

#include <string>

namespace kmb {

// One stored switch table below /pux/kmb/cls/relays/swt: its validity period and,
// per relay or power-step device, a priority and the actions with their cron times.
// A POST needs the login of a stored CLS user; the host hears of every stored and
// removed table.
class ccKmbRelaysSwtProfile : public cKmbProfile {
public:
    static constexpr const char* kTable = "swtprofiles";
    // Where the login's users are stored.
    static constexpr const char* kUserFolder = "/pux/kmb/cls/puxuser/";

    ccKmbRelaysSwtProfile();
    explicit ccKmbRelaysSwtProfile(const std::string& id);

    static std::string sTypeName() { return "ccKmbRelaysSwtProfile"; }
    std::string TypeName() const override { return sTypeName(); }

    ResourceProcessed ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      unsigned int fragmentation, const std::string& verb,
                                      fwk::s_map_string_string* query,
                                      fwk::s_list_iserialize* objects) override;
    // The content check: the id, every handler and action, by whitelist.
    bool Validate(std::string& error) override;

    // Loads expired tables too (traced): they stay until the relay manager asks for
    // their removal.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    using cKmbResourceNode::Serialize;
    bool Serialize(xmlNode*& node, const char* name) const override;
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override;

    std::string GetValidFrom() const { return m_validFrom; }
    std::string GetValidTo() const { return m_validTo; }
    void SetValidFrom(const std::string& text) { m_validFrom = text; }
    void SetValidTo(const std::string& text) { m_validTo = text; }
    const fwk::s_list_swt_switchhandler& GetHandlers() const { return m_handlers; }
    fwk::s_list_swt_switchhandler& GetHandlers() { return m_handlers; }

    // Hands the table to the host, when it passes the content check.
    void AnnounceToHost();

protected:
    const char* DefaultElement() const override { return "switchtable"; }
    const char* VersionTraceId() const override { return "903"; }
    bool SerializeFields(fwk::cSerializeBuffer& buffer) const override;
    bool DeserializeFields(fwk::cSerializeBuffer& buffer) override;
    void HostStored() override;
    void HostRemoved() override;

private:
    // The login of the query's "user" and "password" against the stored CLS user. A
    // failure is traced at error level with the user's name; the HAN user of `context`
    // (the requester) is refused for a while after too many failures (cSwtLoginGuard).
    bool CheckLogin(const secureIO::ccSecurityContext* context, fwk::s_map_string_string* query,
                    std::string& reason);

    fwk::s_string m_validFrom;
    fwk::s_string m_validTo;
    fwk::s_list_swt_switchhandler m_handlers;
};

} // namespace kmb
