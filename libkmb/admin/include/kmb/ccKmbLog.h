/*
 * Keeps one maximum count per log class and lets a peer read or clear that log through the
 * profile's methods. A profile is at once a stored record and a host transaction: MethodRead
 * passes the request on, and the entries come back in a separate call, OnQueryLogResponse, with a
 * transaction id to match them by. ccKmbLog is the folder for these profiles and gets from a
 * generic object to a profile through AsProfile.
 */
#pragma once

#include "kmb/cKmbHostTransaction.h"
#include "kmb/cKmbProfile.h"
#include "kmb/cKmbProfileFolder.h"

#include "fwk/s_basic_int.h"

namespace kmb {

// One log class of the box's audit log ("system", "consumer", ...): its maximum
// count, and the methods "read" (a host transaction) and "clear".
class ccKmbLogProfile : public cKmbProfile, public cKmbHostTransaction {
public:
    ccKmbLogProfile();
    explicit ccKmbLogProfile(const std::string& id);

    static std::string sTypeName() { return "ccKmbLogProfile"; }
    std::string TypeName() const override { return sTypeName(); }

    unsigned short GetMaxCount() const { return m_maxCount; }
    // Stores the value without a check and without calling Validate. A wider argument is narrowed
    // on the way in, so 70000 arrives as 70000 - 65536 = 4464.
    void SetMaxCount(unsigned short count) { m_maxCount = count; }

    bool InitWithKmbProcessor(cKmbProcessor* processor) override;
    using cKmbProfile::Deserialize;
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override;
    bool Validate(std::string& error) override;

    ResourceProcessed MethodRead(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                 secureIO::ccSecurityContext* context, unsigned int fragmentation,
                                 fwk::s_map_string_string* query, fwk::s_list_iserialize* objects);
    // Unlike MethodRead, this has no matching answer method in the class.
    ResourceProcessed MethodClear(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                  secureIO::ccSecurityContext* context, unsigned int fragmentation,
                                  fwk::s_map_string_string* query, fwk::s_list_iserialize* objects);
    // The host's answer to "read"; the entries become the answer's objects.
    void OnQueryLogResponse(const fwk::s_uuid& tid, const std::string& id, bool success,
                            const std::string& error, fwk::s_list_iserialize* entries);

protected:
    const char* DefaultElement() const override { return "log-profile"; }
    const char* VersionTraceId() const override { return "903"; }
    bool SerializeFields(fwk::cSerializeBuffer& buffer) const override;
    bool DeserializeFields(fwk::cSerializeBuffer& buffer) override;
    bool SerializeXmlFields(xmlNode* node) const override;
    bool HostValidate(std::string& error) override;
    void HostStored() override;
    // A text rather than a bool, so that a refusal can say why the profile has to stay.
    std::string RemoveRefusal() const override;

private:
    // Starts at 1000 unless a constructor sets it otherwise, so a profile that was never given a
    // count does not begin at zero. The value type ends at 65535.
    fwk::s_basic_int<unsigned short, 1> m_maxCount = 1000;
};

// The log profile folder.
class ccKmbLog : public cKmbProfileFolder {
public:
    ccKmbLog();
    static std::string sTypeName() { return "ccKmbLog"; }
    std::string TypeName() const override { return sTypeName(); }

protected:
    const char* DefaultElement() const override { return "log"; }
    const char* VersionTraceId() const override { return "907"; }
    cKmbObject* AsProfile(fwk::ISerialize* object) const override;
};

} // namespace kmb
