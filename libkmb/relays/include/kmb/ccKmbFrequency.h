/*
 * Keeps the counter's reading as text and carries it as bytes or XML; GetFrequency returns
 * nothing, so its result is fetched through GetValue.
 */
#pragma once

#include "fwk/s_string.h"
#include "kmb/ccKmbInputRecord.h"

namespace kmb {

// The frequency counter's reading.
class ccKmbFrequency : public ccKmbInputRecord {
public:
    static std::string sTypeName() { return "ccKmbFrequency"; }
    std::string TypeName() const override { return sTypeName(); }
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    // Declaring this overload hides the inherited XML one, so the using-declaration below is
    // needed to keep both callable.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    using ccKmbInputRecord::Deserialize;
    bool Serialize(xmlNode*& node, const char* name) const override;
    std::string ToString(const std::string& format) const override;

    // Reads the board's counter.
    void GetFrequency();
    std::string GetValue() const { return m_frequency; }

protected:
    void ReadChild(const xmlNode* child) override;

private:
    fwk::s_string m_frequency;
};

} // namespace kmb
