#pragma once

#include "fwk/ISerialize.h"
#include "fwk/s_string.h"

#include <libxml/tree.h>

#include <string>

// What the access types and payloads share for their byte, XML and text forms.
namespace accessIO {
namespace form {

const char* FlagText(bool flag);
// Exactly "true" or "false".
bool FlagFromText(const std::string& text, bool& flag);
// "typeinfo=", the factory's text for the object and `separator`; nothing for "SI".
std::string TypeInfoPrefix(const fwk::ISerialize* object, const std::string& format,
                           const char* separator);
// Names a writer's element: `name`, or `defaultName` when that is null or empty.
// False for a null node.
bool NameElement(xmlNode* node, const char* name, const char* defaultName);
// A new child element without content, for a writer that fills it.
xmlNode* AddElement(xmlNode* parent, const char* name);

// True for an element named `name`.
bool IsElementNamed(const xmlNode* node, const char* name);
// The version trace of the role and user readers.
void TraceInvalidVersion(const char* className, int version);
// The checks both profile readers start with: a node, version 1 (the version trace,
// the reason untouched), at least one child.
bool BeginProfileRead(const fwk::ISerialize& object, xmlNode* node, const char* className,
                      std::string& reason);
// The profile children that both readers know: true when `child` was one of them
// (`read` then tells whether it was read), false for any other child.
bool ReadSystemDefined(const xmlNode* child, bool& systemDefined, bool& read, std::string& reason);

// Overwrites a text that held a password before its memory is let go.
void Wipe(std::string& text);
void Wipe(fwk::s_string& text);

} // namespace form
} // namespace accessIO
