/*
 * Gives the XML readers and writers of the relay types one shared set of texts and entry checks,
 * so that both directions agree on the wording. The text readers compare whole strings, case
 * included, and return success separately from the value; on failure the caller's variable keeps
 * what it held. BeginXmlRead runs before a reader walks the children, and TypeInfoPrefix supplies
 * the start of the ToString texts.
 */
#include "FormText.h"

#include "fwk/cObjectFactory.h"
#include "treekit/xml.h"

namespace switchIO {
namespace form {

const char* FlagText(bool flag) {
    return flag ? "true" : "false";
}

bool FlagFromText(const std::string& text, bool& flag) {
    // Texts such as "1" or "TRUE" are turned down here, before the flag is written.
    if (text != "true" && text != "false") {
        return false;
    }
    flag = text == "true";
    return true;
}

bool CommandFromText(const std::string& text, RelaisCommandEnum& command) {
    for (int value = 0; value < 4; ++value) {
        if (text == _RelaisCommandStrings[value]) {
            command = static_cast<RelaisCommandEnum>(value);
            return true;
        }
    }
    return false;
}

bool SwitchingRelayFromText(const std::string& text, board::_RelaisNameEnum& relay) {
    // Relies on the enum running without gaps from relay_s1 to relay_w2; a relay outside that
    // range is not accepted even if it has a text.
    for (int value = board::relay_s1; value <= board::relay_w2; ++value) {
        if (text == board::RelaisNameText(value)) {
            relay = static_cast<board::_RelaisNameEnum>(value);
            return true;
        }
    }
    return false;
}

bool IsElement(const xmlNode* node, const char* name) {
    // The order matters: a null node is never dereferenced, and a text node is rejected before its
    // name is looked at.
    return node != nullptr && node->type == XML_ELEMENT_NODE && xml::xmlNodeGetName(node) == name;
}

xmlNode* AddElement(xmlNode* parent, const char* name) {
    // xml::xmlNodeAddChild would give the element an empty text child, which a
    // reader of the element's children would take for a child of its own.
    return xmlNewChild(parent, nullptr, BAD_CAST name, nullptr);
}

void TraceInvalidVersion(const char* className, int version) {
    SWITCHIO_TRACE(SWITCHIO_UNIT, "SERVICE", "903", 1,
                   std::string(className) + "::Deserialize invalid version " +
                       std::to_string(version));
}

bool BeginXmlRead(const xmlNode* node, int version, const char* className, std::string& error) {
    if (node == nullptr) {
        error = "no xml node";
        return false;
    }
    if (!fwk::ISerialize::IsVersion(version, 1)) {
        TraceInvalidVersion(className, version);
        return false;
    }
    if (node->children == nullptr) {
        error = "no child elements in xml node";
        return false;
    }
    return true;
}

std::string TypeInfoPrefix(const fwk::ISerialize* object, const std::string& format) {
    if (format == "SI") {
        return "";
    }
    return "typeinfo=" + fwk::cObjectFactory::ToString(object, "") + " ";
}

} // namespace form
} // namespace switchIO
