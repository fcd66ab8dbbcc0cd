#pragma once

#include "fwk/s_bool.h"
#include "kmb/ccKmbInputRecord.h"

namespace kmb {

// The test button: only "pressed" is read from the board; the other three flags
// stay false.
class ccKmbTestButton : public ccKmbInputRecord {
public:
    static std::string sTypeName() { return "ccKmbTestButton"; }
    std::string TypeName() const override { return sTypeName(); }
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    using ccKmbInputRecord::Deserialize;
    bool Serialize(xmlNode*& node, const char* name) const override;
    std::string ToString(const std::string& format) const override;

    // Reads the board's button.
    void GetTestButton();
    bool GetPressed() const { return m_pressed; }
    bool GetShort() const { return m_short; }
    bool GetLong() const { return m_long; }
    bool GetTest() const { return m_test; }

protected:
    void ReadChild(const xmlNode* child) override;

private:
    fwk::s_bool m_pressed;
    fwk::s_bool m_short;
    fwk::s_bool m_long;
    fwk::s_bool m_test;
};

} // namespace kmb
