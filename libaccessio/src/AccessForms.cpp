/*
 * Supplies the conversions and checks that Role and User use when they write and read themselves
 * as bytes, XML or text. A profile reader calls BeginProfileRead first, then walks the children
 * and offers them to ReadSystemDefined among its own tests. No state is kept here: outcomes come
 * back through the return value and the reference parameters, so a caller must look at the return
 * value before it uses the others. Texts that held a password go through Wipe before their memory
 * is released.
 */
#include "AccessForms.h"

#include "accessio/AccessPayload.h"

#include "fwk/cObjectFactory.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_basic_int.h"
#include "treekit/xml.h"

#include <openssl/crypto.h>

namespace accessIO {
namespace form {

const char* FlagText(bool flag) {
    return flag ? "true" : "false";
}

// The spelling must match exactly: "TRUE" or "1" gives false, and `flag` then keeps the value the
// caller had in it.
bool FlagFromText(const std::string& text, bool& flag) {
    if (text != "true" && text != "false") {
        return false;
    }
    flag = text == "true";
    return true;
}

std::string TypeInfoPrefix(const fwk::ISerialize* object, const std::string& format,
                           const char* separator) {
    if (format == "SI") {
        return "";
    }
    return "typeinfo=" + fwk::cObjectFactory::ToString(object, "") + separator;
}

bool NameElement(xmlNode* node, const char* name, const char* defaultName) {
    if (node == nullptr) {
        return false;
    }
    xml::xmlNodeSetName(node, name != nullptr && *name != '\0' ? name : defaultName);
    return true;
}

xmlNode* AddElement(xmlNode* parent, const char* name) {
    // xml::xmlNodeAddChild would give the element an empty text child, which a
    // reader of the element's children would take for a child of its own.
    return xmlNewChild(parent, nullptr, BAD_CAST name, nullptr);
}

// The caller passes its own file and line, so the trace points at the reader that met the version
// and not at this helper. A refused version is traced by its low eight bits, 258 showing as 2; a
// negative one is refused without a trace.
bool ReadVersion(const fwk::ISerialize& object, fwk::cSerializeBuffer& buffer,
                 const std::string& typeName, const char* file, int line) {
    const int version = object.DeserializeVersion(buffer);
    if (fwk::ISerialize::IsVersion(version, 1)) {
        return true;
    }
    if (version >= 0) {
        fwk::cTracepoint::Call("ACCESSIO", "103", 1,
                               typeName + "::Deserialize invalid version " +
                                   std::to_string(version & 0xFF),
                               "", file, line);
    }
    return false;
}

void Wipe(std::string& text) {
    if (!text.empty()) {
        // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is not
        // read again. It has to run before clear(), which sets the size to 0.
        OPENSSL_cleanse(&text[0], text.size());
    }
    text.clear();
}

void Wipe(fwk::s_string& text) {
    // The s_string is ours and not const; only its accessor is.
    Wipe(const_cast<std::string&>(text.str()));
}

bool IsElementNamed(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && xml::xmlNodeGetName(node) == name;
}

void TraceInvalidVersion(const char* className, int version) {
    FWK_TRACE("SERVICE", "903", 1,
              std::string(className) + "::Deserialize invalid version " +
                  fwk::s_basic_int<unsigned char>(static_cast<unsigned char>(version & 0xFF))
                      .ToString(""),
              "");
}

bool BeginProfileRead(const fwk::ISerialize& object, xmlNode* node, const char* className,
                      std::string& reason) {
    if (node == nullptr) {
        reason = "no xml node";
        return false;
    }
    // The version is judged before the children, so an empty element of a wrong version ends in
    // the trace and not in a reason.
    const int version = object.DeserializeVersion(node);
    if (!fwk::ISerialize::IsVersion(version, 1)) {
        TraceInvalidVersion(className, version);
        return false;
    }
    if (node->children == nullptr) {
        reason = "no child elements in xml node";
        return false;
    }
    return true;
}

bool ReadSystemDefined(const xmlNode* child, bool& systemDefined, bool& read, std::string& reason) {
    std::string text;
    if (!xml::xmlNodeGetContentByName(child, text, "system-defined")) {
        return false;
    }
    read = FlagFromText(text, systemDefined);
    // With "yes" the result is true and `read` false: the child was recognised but is bad,
    // `systemDefined` keeps its value and the caller has to stop.
    if (!read) {
        reason = "system-defined invalid";
    }
    return true;
}

} // namespace form

// For "SI" the short label stands in for the type info and `longSeparator` goes unused.
std::string PayloadLabel(const fwk::ISerialize* object, const std::string& format,
                         const std::string& shortLabel, const char* longSeparator) {
    return format == "SI" ? shortLabel : form::TypeInfoPrefix(object, format, longSeparator);
}

} // namespace accessIO
