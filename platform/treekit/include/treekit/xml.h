#pragma once

#include <libxml/tree.h>

#include <string>

// Node helpers over libxml2, as the payload classes read and write their XML forms.
namespace xml {

// Appends a child element with that name and text content (escaped as character
// data) and returns it; null when the node is null.
xmlNode* xmlNodeAddChild(xmlNode* node, const std::string& name, const std::string& text);
void xmlNodeSetName(xmlNode* node, const std::string& name);
void xmlNodeAddAttr(xmlNode* node, const std::string& name, const std::string& value);
// The node's name, or "" for a null node.
std::string xmlNodeGetName(const xmlNode* node);
// True when `node` is an element named `name`; then `text` is its text content.
bool xmlNodeGetContentByName(const xmlNode* node, std::string& text, const std::string& name);
// True when `node` has an attribute named `name`; then `value` is its value.
bool xmlAttrGetContentByName(const xmlNode* node, std::string& value, const std::string& name);

// Parses a document from outside: no network and no DTD, so no entity of any kind.
// Null for text that is not well-formed XML or has a DTD; free with xmlFreeDoc.
xmlDoc* xmlParseSafe(const std::string& text);
// The document as UTF-8 text with an XML declaration.
std::string xmlDocToString(xmlDoc* doc);

} // namespace xml
