/*
 * Carries the state of the board's input pin RM1 as a flag: GetRM1 fills it, and the other methods
 * write it or read it back.
 */
#include "kmb/ccKmbRM.h"

#include "InputForms.h"
#include "board/board.h"

namespace kmb {

void ccKmbRM::GetRM1() {
    // Preset so that the flag has a defined value even if the board call leaves it untouched.
    bool state = false;
    board::GetInputPinRM1(state);
    m_rm1 = state;
}

bool ccKmbRM::Serialize(fwk::cSerializeBuffer& buffer) const {
    return SerializeVersion(buffer) && m_rm1.Serialize(buffer);
}

bool ccKmbRM::Deserialize(fwk::cSerializeBuffer& buffer) {
    return ReadVersion(buffer, "911") && m_rm1.Deserialize(buffer);
}

bool ccKmbRM::Serialize(xmlNode*& node, const char* name) const {
    if (!BeginElement(node, name, "rm1")) {
        return false;
    }
    WriteFlagChild(node, "rm1", m_rm1);
    return true;
}

void ccKmbRM::ReadChild(const xmlNode* child) {
    // The result is not needed: a child of another name leaves the flag as it was.
    ReadFlagChild(child, "rm1", m_rm1);
}

std::string ccKmbRM::ToString(const std::string& format) const {
    return format == "SI" ? "type=ccKmbRM\r\nrm1=" + m_rm1.ToString("") + "\r\n" : "";
}

} // namespace kmb
