/*
 * Holds the state of the test button as four flags, reads the pressed flag from the board and
 * gives the record as bytes, XML and text. GetTestButton must run before the record is written, or
 * pressed shows its former value.
 */
#include "kmb/ccKmbTestButton.h"

#include "InputForms.h"
#include "board/board.h"

namespace kmb {

void ccKmbTestButton::GetTestButton() {
    bool pressed = false;
    // The board fills a plain bool, which is then copied; the other three flags are not touched.
    board::GetTestButtonState(pressed);
    m_pressed = pressed;
}

bool ccKmbTestButton::Serialize(fwk::cSerializeBuffer& buffer) const {
    return SerializeVersion(buffer) && m_pressed.Serialize(buffer) && m_short.Serialize(buffer) &&
           m_long.Serialize(buffer) && m_test.Serialize(buffer);
}

bool ccKmbTestButton::Deserialize(fwk::cSerializeBuffer& buffer) {
    // Same order as in Serialize; the chain stops at the first field that cannot be read.
    return ReadVersion(buffer, "911") && m_pressed.Deserialize(buffer) &&
           m_short.Deserialize(buffer) && m_long.Deserialize(buffer) && m_test.Deserialize(buffer);
}

bool ccKmbTestButton::Serialize(xmlNode*& node, const char* name) const {
    if (!BeginElement(node, name, "testbutton")) {
        return false;
    }
    WriteFlagChild(node, "pressed", m_pressed);
    WriteFlagChild(node, "short", m_short);
    WriteFlagChild(node, "long", m_long);
    WriteFlagChild(node, "test", m_test);
    return true;
}

void ccKmbTestButton::ReadChild(const xmlNode* child) {
    ReadFlagChild(child, "pressed", m_pressed) || ReadFlagChild(child, "short", m_short) ||
        ReadFlagChild(child, "long", m_long) || ReadFlagChild(child, "test", m_test);
}

std::string ccKmbTestButton::ToString(const std::string& format) const {
    if (format != "SI") {
        return "";
    }
    return "type=ccKmbTestButton\r\npressed=" + m_pressed.ToString("") +
           "\r\nshort=" + m_short.ToString("") + "\r\nlong=" + m_long.ToString("") +
           "\r\ntest=" + m_test.ToString("") + "\r\n";
}

} // namespace kmb
