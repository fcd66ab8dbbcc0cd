#pragma once

#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <string>

namespace xml {

// An XML schema loaded from a file, against which documents are checked. The
// schema file is read without network access; imports and includes it names are
// looked up locally only.
class cXmlSchemaValidate {
public:
    cXmlSchemaValidate() = default;
    ~cXmlSchemaValidate();
    cXmlSchemaValidate(const cXmlSchemaValidate&) = delete;
    cXmlSchemaValidate& operator=(const cXmlSchemaValidate&) = delete;

    // Loads the schema (a schema loaded before is dropped); false when the file does
    // not read as a schema.
    bool Init(const std::string& path);
    // True while a schema is loaded.
    bool IsValid() const { return m_schema != nullptr; }
    const std::string& GetFileName() const { return m_fileName; }
    // True when the document satisfies the schema; otherwise false with the first
    // problem in `error`. `strict` refuses a document that has no root element.
    bool Validate(xmlDoc* doc, std::string& error, bool strict) const;

private:
    void Clear();

    xmlSchema* m_schema = nullptr;
    std::string m_fileName;
};

} // namespace xml
