/*
 * Converts a string map to and from a binary buffer and XML, where each key names a child element.
 * Values are treated as ISO-8859-1 in memory and turned into UTF-8 for the XML tree, then back on
 * reading; one that does not convert is passed on unchanged. Both directions share Convert. A
 * binary read replaces the map's contents, an XML read adds to them.
 */
#include "fwk/s_map_string_string.h"

#include "fwk/cSerializeBuffer.h"
#include "fwk/s_basic_int.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>

#include <vector>

namespace fwk {

namespace {
// Runs one direction of a libxml2 converter over the whole text.
bool Convert(const char* text, std::string& out, const char* encoding, bool toUtf8) {
    if (text == nullptr) {
        return false;
    }
    xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding);
    if (handler == nullptr) {
        return false;
    }
    const int inLength = static_cast<int>(std::string(text).size());
    // ISO-8859-1 never takes more than two UTF-8 bytes per character.
    std::vector<unsigned char> area(static_cast<std::size_t>(inLength) * 2 + 1);
    // The converter takes both lengths by pointer: room and input size go in, bytes written and
    // bytes consumed come out. Three input bytes get 7 bytes of room.
    int outLength = static_cast<int>(area.size());
    int consumed = inLength;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    int result = -1;
    // A handler may lack one direction; the result then stays -1 and the conversion fails.
    if (toUtf8 && handler->input != nullptr) {
        result = handler->input(area.data(), &outLength, in, &consumed);
    } else if (!toUtf8 && handler->output != nullptr) {
        result = handler->output(area.data(), &outLength, in, &consumed);
    }
    // Closed before the result is judged, so the failure path releases the handler too.
    xmlCharEncCloseFunc(handler);
    // A converter can stop early without an error, so the consumed length has to match as well.
    if (result < 0 || consumed != inLength) {
        return false;
    }
    out.assign(reinterpret_cast<const char*>(area.data()), static_cast<std::size_t>(outLength));
    return true;
}
} // namespace

s_map_string_string& s_map_string_string::operator=(const std::map<std::string, std::string>& entries) {
    Clear();
    for (const auto& entry : entries) {
        SetAt(entry.first, entry.second);
    }
    return *this;
}

bool s_map_string_string::Serialize(cSerializeBuffer& buffer) const {
    // The count is written as an unsigned short, so the limit is checked before the cast, and
    // before anything reaches the buffer.
    if (Count() > MaxEntries) {
        return false;
    }
    SerializeVersion(buffer);
    s_basic_int<unsigned short>(static_cast<unsigned short>(Count())).Serialize(buffer);
    for (const auto& entry : *this) {
        entry.first.Serialize(buffer);
        entry.second.Serialize(buffer);
    }
    return true;
}

bool s_map_string_string::Deserialize(cSerializeBuffer& buffer) {
    if (!IsVersion(DeserializeVersion(buffer), 1)) {
        return false;
    }
    Clear();
    // As the lists: stop at the first entry that does not read whole, and bound the
    // entries one read may make.
    cReadBudget budget(buffer.Remaining());
    s_basic_int<unsigned short> count;
    count.Deserialize(buffer);
    // Running out of bytes also ends the loop without an error: a count of 5 followed by three
    // whole entries gives a map of three and true.
    for (unsigned short i = 0; i < count && buffer.Remaining() > 0; ++i) {
        // Unlike a short buffer, a spent budget drops the entries read so far and fails.
        if (!budget.Take(2 * sizeof(s_string))) {
            Clear();
            return false;
        }
        s_string key;
        s_string value;
        if (!key.Deserialize(buffer) || !value.Deserialize(buffer)) {
            break;
        }
        SetAt(key, value);
    }
    return true;
}

bool s_map_string_string::Serialize(xmlNode*& node, const char* name) const {
    if (node == nullptr) {
        return false;
    }
    // The caller's node is renamed in place rather than given a new child.
    xmlNodeSetName(node, BAD_CAST(name != nullptr && *name != '\0' ? name : "dictionary"));
    SerializeVersion(node);
    bool written = true;
    for (const auto& entry : *this) {
        const std::string& key = entry.first.str();
        // A key becomes an element name: one that is no XML name (or holds a NUL) would
        // make the document malformed, so its entry is left out and the write fails.
        if (key.empty() || key.find('\0') != std::string::npos ||
            xmlValidateName(BAD_CAST key.c_str(), 0) != 0) {
            written = false;
            continue;
        }
        const std::string value = entry.second.ToString("");
        std::string converted;
        // Byte 0xe4, for instance, becomes the two bytes 0xc3 0xa4.
        if (!EncodeInput(value.c_str(), converted, "ISO-8859-1")) {
            converted = value;
        }
        // The child is created before the old flag is tested, so later entries are still written
        // after a failure, while the result stays false. xmlNewTextChild also escapes "&" and "<"
        // in the value.
        written = xmlNewTextChild(node, nullptr, BAD_CAST key.c_str(), BAD_CAST converted.c_str()) != nullptr &&
                  written;
    }
    return written;
}

bool s_map_string_string::Deserialize(xmlNode*& node, std::string& reason) {
    if (node == nullptr) {
        return false;
    }
    if (!IsVersion(DeserializeVersion(node), 1)) {
        reason = "invalid version";
        return false;
    }
    // There is no Clear here, so the children join whatever the map already holds.
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        // Passes over the text nodes that indentation leaves between elements, and comments.
        if (child->type != XML_ELEMENT_NODE || child->name == nullptr) {
            continue;
        }
        std::string value;
        // libxml2 returns a copy that the caller has to free.
        xmlChar* content = xmlNodeGetContent(child);
        if (content != nullptr) {
            // A character outside ISO-8859-1, such as the euro sign, makes this fail; the value
            // then keeps its UTF-8 bytes.
            if (!EncodeOutput(reinterpret_cast<const char*>(content), value, "ISO-8859-1")) {
                value = reinterpret_cast<const char*>(content);
            }
            xmlFree(content);
        }
        SetAt(std::string(reinterpret_cast<const char*>(child->name)), value);
    }
    return true;
}

std::string s_map_string_string::ToString(const std::string& format) const {
    std::string text;
    for (const auto& entry : *this) {
        // Each entry adds at least "=", so the text is empty only before the first one.
        if (!text.empty()) {
            text += ", ";
        }
        text += entry.first.ToString(format) + "=" + entry.second.ToString(format);
    }
    return text;
}

// Input follows libxml2's usage: from the named encoding into UTF-8. EncodeOutput goes the other
// way.
bool s_map_string_string::EncodeInput(const char* text, std::string& out, const char* encoding) {
    return Convert(text, out, encoding, true);
}

bool s_map_string_string::EncodeOutput(const char* text, std::string& out, const char* encoding) {
    return Convert(text, out, encoding, false);
}

} // namespace fwk
