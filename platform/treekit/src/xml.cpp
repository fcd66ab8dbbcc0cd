#include "treekit/xml.h"

#include <libxml/parser.h>

#include <climits>

namespace xml {

namespace {
const xmlChar* Chars(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }
} // namespace

xmlNode* xmlNodeAddChild(xmlNode* node, const std::string& name, const std::string& text) {
    if (node == nullptr) {
        return nullptr;
    }
    return xmlNewTextChild(node, nullptr, Chars(name), Chars(text));
}

void xmlNodeSetName(xmlNode* node, const std::string& name) {
    if (node != nullptr) {
        ::xmlNodeSetName(node, Chars(name));
    }
}

void xmlNodeAddAttr(xmlNode* node, const std::string& name, const std::string& value) {
    if (node != nullptr) {
        xmlSetProp(node, Chars(name), Chars(value));
    }
}

std::string xmlNodeGetName(const xmlNode* node) {
    return node != nullptr && node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
}

bool xmlNodeGetContentByName(const xmlNode* node, std::string& text, const std::string& name) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE || xmlNodeGetName(node) != name) {
        return false;
    }
    xmlChar* content = xmlNodeGetContent(node);
    text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return true;
}

bool xmlAttrGetContentByName(const xmlNode* node, std::string& value, const std::string& name) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE) {
        return false;
    }
    xmlChar* attribute = xmlGetProp(node, Chars(name));
    if (attribute == nullptr) {
        return false;
    }
    value = reinterpret_cast<const char*>(attribute);
    xmlFree(attribute);
    return true;
}

bool xmlWithinBounds(const std::string& text) {
    std::size_t nodes = 0;
    std::size_t attributes = 0;
    std::size_t inTag = 0; // '=' signs of the tag under way
    bool tag = false;
    char quote = 0;
    for (char c : text) {
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (!tag) {
            if (c == '<') {
                tag = true;
                inTag = 0;
                if (++nodes > kMaxNodes) {
                    return false;
                }
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '=') {
            if (++inTag > kMaxAttributesPerElement || ++attributes > kMaxAttributes) {
                return false;
            }
        } else if (c == '>') {
            tag = false;
        }
    }
    return true;
}

namespace {
bool IsBlank(const xmlNode* node) {
    return node->type == XML_TEXT_NODE && xmlIsBlankNode(node) != 0;
}

// Blank text is indentation where an element stands beside it; text alone in an
// element is its content, blank or not.
void DropIndentation(xmlNode* parent) {
    bool hasElement = false;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        hasElement = hasElement || child->type == XML_ELEMENT_NODE;
    }
    for (xmlNode* child = parent->children; child != nullptr;) {
        xmlNode* next = child->next;
        if (hasElement && IsBlank(child)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else if (child->type == XML_ELEMENT_NODE) {
            DropIndentation(child);
        }
        child = next;
    }
}
} // namespace

xmlDoc* xmlParseSafe(const std::string& text) {
    // XML_PARSE_NONET: no network; without XML_PARSE_NOENT, XML_PARSE_DTDLOAD and
    // XML_PARSE_DTDATTR no entity is expanded and no external DTD is read.
    if (text.size() > static_cast<std::size_t>(INT_MAX) || !xmlWithinBounds(text)) {
        return nullptr;
    }
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, options);
    // No document of the box's protocols has a DTD; refusing one keeps every
    // entity, internal or external, out of reach.
    if (doc != nullptr && (doc->intSubset != nullptr || doc->extSubset != nullptr)) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    if (doc != nullptr) {
        DropIndentation(reinterpret_cast<xmlNode*>(doc));
    }
    return doc;
}

std::string xmlDocToString(xmlDoc* doc) {
    if (doc == nullptr) {
        return "";
    }
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &bytes, &size, "UTF-8");
    std::string text = bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), size) : "";
    xmlFree(bytes);
    return text;
}

} // namespace xml
