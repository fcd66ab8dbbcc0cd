#pragma once

#include <libxml/tree.h>

#include <cstddef>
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

// Bounds of a document from outside: its nodes (elements, text, comments, CDATA
// sections, processing instructions), its attributes (namespace declarations
// included), those of one element, the namespace declarations of the open elements
// together (libxml2 looks a prefix up through all of them), and the warnings and
// errors that are not fatal (an undeclared prefix, a namespace name that is no URI)
// libxml2 reports about it. They are counted as libxml2 makes the nodes and the
// reports, and the parse stops at the first one past a bound.
constexpr std::size_t kMaxNodes = 16384;
constexpr std::size_t kMaxAttributes = 16384;
constexpr std::size_t kMaxAttributesPerElement = 32;
constexpr std::size_t kMaxNamespacesInScope = 64;
constexpr std::size_t kMaxReports = 8;

// Parses a document from outside: no network and no DTD, so no entity of any kind,
// and at most the bounds above; the parse ends at the first fatal error. Indentation
// between elements (blank text beside an element) is dropped, so indented and compact
// documents read alike. Null for text that is not well-formed XML, has a DTD or
// exceeds a bound; free with xmlFreeDoc.
xmlDoc* xmlParseSafe(const std::string& text);
// The document as UTF-8 text with an XML declaration.
std::string xmlDocToString(xmlDoc* doc);

} // namespace xml
