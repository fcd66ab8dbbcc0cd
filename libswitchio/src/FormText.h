#pragma once

#include "switchio/RelayTypes.h"

#include "fwk/cTracepoint.h"

#include <libxml/tree.h>

#include <string>

// Traces of this library name the source unit their module's log filters know, not
// the file that happens to hold the call.
#define SWITCHIO_TRACE(unit, module, id, level, text)                                              \
    do {                                                                                           \
        const int switchioTraceLevel_ = (level);                                                   \
        if (::fwk::cTracepoint::IsOn(switchioTraceLevel_)) {                                       \
            ::fwk::cTracepoint::Call((module), (id), switchioTraceLevel_, (text), "", (unit),      \
                                     __LINE__);                                                    \
        }                                                                                          \
    } while (false)

// The unit named by the traces of the relay domain types.
#define SWITCHIO_UNIT "switchio"

namespace switchIO {
namespace form {

// The texts the XML forms write and read.
const char* FlagText(bool flag);
// Exactly "true" or "false".
bool FlagFromText(const std::string& text, bool& flag);
// The first of the four command texts equal to `text`.
bool CommandFromText(const std::string& text, RelaisCommandEnum& command);
// The first of the four switching relays (0 to 3) whose text equals `text`.
bool SwitchingRelayFromText(const std::string& text, board::_RelaisNameEnum& relay);

// True when `node` is an element named `name`.
bool IsElement(const xmlNode* node, const char* name);
// A new child element without content, for a writer that fills it.
xmlNode* AddElement(xmlNode* parent, const char* name);

// The version trace of the relay domain types' readers.
void TraceInvalidVersion(const char* className, int version);
// The checks every XML reader of the relay domain types starts with: a node ("no xml
// node"), version 1 (the version trace, error untouched), at least one child ("no child
// elements in xml node").
bool BeginXmlRead(const xmlNode* node, int version, const char* className, std::string& error);
// "typeinfo=", the factory's text for the object and a blank; nothing for "SI".
std::string TypeInfoPrefix(const fwk::ISerialize* object, const std::string& format);

} // namespace form
} // namespace switchIO
