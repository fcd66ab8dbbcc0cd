#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cTime.h"
#include "fwk/s_string.h"

#include <string>

namespace noticeIO {

// One event for the event service. What the id, key, value and level mean is the
// event service's. Writes version 2; reads version 2 and the older version 1 form
// (key and value only).
class ccEvent : public fwk::ISerialize {
public:
    ccEvent() = default;

    void SetId(const std::string& id) { m_id = id; }
    const std::string& GetId() const { return m_id; }
    void SetKey(const std::string& key) { m_key = key; }
    const std::string& GetKey() const { return m_key; }
    void SetValue(const std::string& value) { m_value = value; }
    const std::string& GetValue() const { return m_value; }
    void SetLevel(const std::string& level) { m_level = level; }
    const std::string& GetLevel() const { return m_level; }
    void SetAuditTime(const fwk::cTime& time) { m_auditTime = time; }
    const fwk::cTime& GetAuditTime() const { return m_auditTime; }

    static std::string sTypeName() { return "ccEvent"; }
    int Version() const override { return 2; }
    std::string TypeName() const override { return sTypeName(); }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    fwk::s_string m_id;
    fwk::s_string m_key;
    fwk::s_string m_value;
    fwk::s_string m_level;
    fwk::cTime m_auditTime;
};

} // namespace noticeIO
