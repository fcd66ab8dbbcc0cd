/*
 * Loads an XML schema through libxml2 and checks documents against it. Init drops the old schema
 * before reading the new one, so a failed load leaves nothing to validate with, and Validate then
 * answers with an error instead of calling libxml2. Both collect libxml2's reports through the
 * same callback, but only Validate passes the text on.
 */
#include "treekit/cXmlSchemaValidate.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>

namespace xml {

namespace {
// Keeps the first message libxml2 reports, for the caller's error text.
void KeepFirst(void* context, xmlError* problem) {
    auto* text = static_cast<std::string*>(context);
    // Later reports find the text filled and are ignored; the newline that libxml2 puts at the end
    // of its messages is cut off.
    if (text->empty() && problem != nullptr && problem->message != nullptr) {
        *text = problem->message;
        while (!text->empty() && text->back() == '\n') {
            text->pop_back();
        }
    }
}
} // namespace

cXmlSchemaValidate::~cXmlSchemaValidate() {
    Clear();
}

void cXmlSchemaValidate::Clear() {
    if (m_schema != nullptr) {
        xmlSchemaFree(m_schema);
        m_schema = nullptr;
    }
    m_fileName.clear();
}

bool cXmlSchemaValidate::Init(const std::string& path) {
    Clear();
    xmlDoc* doc = xmlReadFile(path.c_str(), nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) {
        return false;
    }
    xmlSchemaParserCtxt* parser = xmlSchemaNewDocParserCtxt(doc);
    std::string ignored;
    if (parser != nullptr) {
        xmlSchemaSetParserStructuredErrors(parser, KeepFirst, &ignored);
        // Imports and includes of the schema are read from local files only.
        const xmlExternalEntityLoader loader = xmlGetExternalEntityLoader();
        // The loader is a process-wide setting, and the no-network option above covers only the
        // schema file itself; the previous loader goes back as soon as the parse is over.
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
        m_schema = xmlSchemaParse(parser);
        xmlSetExternalEntityLoader(loader);
        xmlSchemaFreeParserCtxt(parser);
    }
    xmlFreeDoc(doc);
    if (m_schema != nullptr) {
        m_fileName = path;
    }
    return m_schema != nullptr;
}

bool cXmlSchemaValidate::Validate(xmlDoc* doc, std::string& error, bool strict) const {
    if (m_schema == nullptr) {
        error = "no schema loaded";
        return false;
    }
    if (doc == nullptr || (strict && xmlDocGetRootElement(doc) == nullptr)) {
        error = "no document";
        return false;
    }
    xmlSchemaValidCtxt* context = xmlSchemaNewValidCtxt(m_schema);
    if (context == nullptr) {
        error = "out of memory";
        return false;
    }
    std::string problem;
    xmlSchemaSetValidStructuredErrors(context, KeepFirst, &problem);
    const int result = xmlSchemaValidateDoc(context, doc);
    xmlSchemaFreeValidCtxt(context);
    // A positive result means an invalid document and a negative one an internal failure; both are
    // refused.
    if (result != 0) {
        error = problem.empty() ? "document does not match the schema" : problem;
        return false;
    }
    return true;
}

} // namespace xml
