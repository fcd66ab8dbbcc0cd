#include "treekit/xml.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <vector>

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

namespace {
// One parse of a document from outside, counted where libxml2 makes its nodes and
// reports its errors. At the first node, attribute or report past a bound, and at the
// first fatal error, the parse stops there and the document is refused.
struct cBoundedParse {
    explicit cBoundedParse(const std::string& body) : text(body) {}

    const std::string& text;
    std::size_t offset = 0; // what the parser has been given of the text
    xmlParserCtxtPtr ctxt = nullptr;
    std::size_t nodes = 0;
    std::size_t attributes = 0;
    std::size_t reports = 0;
    // The namespaces declared by each open element and by all of them: what libxml2
    // holds beyond them belongs to the start tag under way.
    std::vector<int> declared;
    int openNamespaces = 0;
    bool refused = false;
};

// The parser is given the text in chunks this small, so that between two chunks it
// reads at most a few hundred attributes (a runaway start tag is seen within them).
constexpr std::size_t kChunkBytes = 1024;
// libxml2 compares a start tag's attributes with each other only once the tag has
// ended, in time that grows with the square of their number; its array for them
// (five entries an attribute) shows a runaway tag before that. Grown by doubling,
// it holds at most twice the room a tag within the bound needs: room for four times
// as many attributes is a runaway tag however libxml2 grows it.
constexpr std::size_t kRunawayAttributeRoom = 5 * 4 * kMaxAttributesPerElement;

cBoundedParse& Of(void* ctx) {
    return *static_cast<cBoundedParse*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

void Refuse(cBoundedParse& parse) {
    parse.refused = true;
    xmlStopParser(parse.ctxt);
}

// libxml2 2.9 reads on after a fatal error and reports every fault it meets, in places
// copying all it has read since (a comment's text) into each report: one body of a few
// hundred kilobytes costs it seconds. Each report, even a warning, costs a formatted
// message and copies of what it names. The first fatal error, and the first report
// past the bound, refuse the document and end the parse: the parser is given no more
// text, and is put in the state xmlStopParser leaves, in which libxml2 reports nothing
// more, but with its text kept (xmlStopParser frees it under the function reporting
// the error, which may read on). So at most what the parser already holds, about a
// kilobyte, is read after it. Reports still reach a handler the process has installed.
void OnError(void* ctx, xmlError* error) {
    cBoundedParse& parse = Of(ctx);
    if (error->level == XML_ERR_FATAL || ++parse.reports > kMaxReports) {
        parse.refused = true;
        parse.ctxt->disableSAX = 1;
        parse.ctxt->instate = XML_PARSER_EOF;
    }
    if (xmlStructuredError != nullptr) {
        xmlStructuredError(xmlStructuredErrorContext, error);
    }
}

// Counts a node libxml2 makes; false (and the parse stopped) past the bound.
bool CountNode(cBoundedParse& parse) {
    if (++parse.nodes > kMaxNodes) {
        Refuse(parse);
        return false;
    }
    return true;
}

// Whether the start tag libxml2 is reading has gone past the bound of its
// attributes: more namespace declarations than an element may have, or more
// attributes than the array for a tag within the bound ever needs.
bool RunawayTag(const cBoundedParse& parse) {
    const int namespaces = parse.ctxt->nsNr / 2 - parse.openNamespaces;
    return namespaces > static_cast<int>(kMaxAttributesPerElement) ||
           parse.ctxt->maxatts > static_cast<int>(kRunawayAttributeRoom);
}

int ReadChunk(void* context, char* buffer, int length) {
    cBoundedParse& parse = *static_cast<cBoundedParse*>(context);
    if (parse.refused) {
        return 0;
    }
    if (parse.ctxt != nullptr && RunawayTag(parse)) {
        // The parser sees the text end here: the tag under way is never finished.
        parse.refused = true;
        return 0;
    }
    const std::size_t size = std::min({static_cast<std::size_t>(std::max(length, 0)), kChunkBytes,
                                       parse.text.size() - parse.offset});
    std::memcpy(buffer, parse.text.data() + parse.offset, size);
    parse.offset += size;
    return static_cast<int>(size);
}

void OnStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                    int namespaceCount, const xmlChar** namespaces, int attributeCount,
                    int defaulted, const xmlChar** attributes) {
    cBoundedParse& parse = Of(ctx);
    // A namespace declaration is an attribute of the text as much as any other.
    const auto own =
        static_cast<std::size_t>(namespaceCount) + static_cast<std::size_t>(attributeCount);
    parse.attributes += own;
    if (own > kMaxAttributesPerElement || parse.attributes > kMaxAttributes ||
        parse.openNamespaces + namespaceCount > static_cast<int>(kMaxNamespacesInScope)) {
        Refuse(parse);
        return;
    }
    if (!CountNode(parse)) {
        return;
    }
    parse.declared.push_back(namespaceCount);
    parse.openNamespaces += namespaceCount;
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, namespaceCount, namespaces, attributeCount,
                          defaulted, attributes);
}

void OnEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    cBoundedParse& parse = Of(ctx);
    if (!parse.declared.empty()) {
        parse.openNamespaces -= parse.declared.back();
        parse.declared.pop_back();
    }
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

// Text and CDATA join the text or CDATA node before them: a node is counted only
// when libxml2 has added one.
template <void (*Add)(void*, const xmlChar*, int)>
void OnText(void* ctx, const xmlChar* text, int length) {
    cBoundedParse& parse = Of(ctx);
    xmlNode* parent = parse.ctxt->node;
    xmlNode* last = parent != nullptr ? parent->last : nullptr;
    Add(ctx, text, length);
    if (parent != nullptr && parent->last != last) {
        CountNode(parse);
    }
}
constexpr auto OnCharacters = OnText<xmlSAX2Characters>;
constexpr auto OnCdata = OnText<xmlSAX2CDataBlock>;

void OnComment(void* ctx, const xmlChar* text) {
    if (CountNode(Of(ctx))) {
        xmlSAX2Comment(ctx, text);
    }
}

void OnProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    if (CountNode(Of(ctx))) {
        xmlSAX2ProcessingInstruction(ctx, target, data);
    }
}

// No document of the box's protocols has a DTD: refusing one as soon as it begins
// keeps every entity, internal or external, out of reach.
void OnDoctype(void* ctx, const xmlChar* /*name*/, const xmlChar* /*externalId*/,
               const xmlChar* /*systemId*/) {
    Refuse(Of(ctx));
}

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
    cBoundedParse parse(text);
    xmlParserCtxtPtr ctxt =
        xmlCreateIOParserCtxt(nullptr, nullptr, ReadChunk, nullptr, &parse, XML_CHAR_ENCODING_NONE);
    if (ctxt == nullptr) {
        return nullptr;
    }
    // XML_PARSE_NONET: no network; without XML_PARSE_NOENT, XML_PARSE_DTDLOAD and
    // XML_PARSE_DTDATTR no entity is expanded and no external DTD is read.
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    parse.ctxt = ctxt;
    ctxt->_private = &parse;
    xmlSAXHandler* sax = ctxt->sax;
    sax->startElementNs = OnStartElement;
    sax->endElementNs = OnEndElement;
    sax->characters = OnCharacters;
    sax->ignorableWhitespace = OnCharacters;
    sax->cdataBlock = OnCdata;
    sax->comment = OnComment;
    sax->processingInstruction = OnProcessingInstruction;
    sax->internalSubset = OnDoctype;
    sax->serror = OnError;
    xmlParseDocument(ctxt);
    xmlDoc* doc = ctxt->myDoc;
    ctxt->myDoc = nullptr;
    const bool wellFormed = ctxt->wellFormed != 0;
    xmlFreeParserCtxt(ctxt);
    if (!wellFormed || parse.refused) {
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
