/*
 * Carries one input's state as a flag, in bytes or XML; GetRM1 returns nothing, so callers take
 * the state from GetValue.
 */
#pragma once

#include "fwk/s_bool.h"
#include "kmb/ccKmbInputRecord.h"

namespace kmb {

// The digital input RM1.
class ccKmbRM : public ccKmbInputRecord {
public:
    static std::string sTypeName() { return "ccKmbRM"; }
    std::string TypeName() const override { return sTypeName(); }
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    using ccKmbInputRecord::Deserialize;
    bool Serialize(xmlNode*& node, const char* name) const override;
    std::string ToString(const std::string& format) const override;

    // Reads the board's input.
    void GetRM1();
    bool GetValue() const { return m_rm1; }

protected:
    // Pure virtual in the base, whose XML reader walks the children, so this record supplies only
    // the field matching.
    void ReadChild(const xmlNode* child) override;

private:
    fwk::s_bool m_rm1;
};

} // namespace kmb
