/*
 * Lets a payload's reading go on only when the version header taken from the buffer suits the
 * object's own version.
 */
#include "AcceptVersion.h"

#include "fwk/cTracepoint.h"

#include <string>

namespace linkIO {

bool AcceptVersion(const fwk::ISerialize& object, fwk::cSerializeBuffer& buffer, const char* file,
                   int line) {
    const int version = object.DeserializeVersion(buffer);
    if (fwk::ISerialize::IsVersion(version, object.Version())) {
        return true;
    }
    // A negative result means no header was read and fails untraced; a version of 258 is traced as
    // 2.
    if (version >= 0) {
        fwk::cTracepoint::Call("LINKIO", "103", 1,
                               object.TypeName() + "::Deserialize invalid version " +
                                   std::to_string(version & 0xFF),
                               "", file, line);
    }
    return false;
}

} // namespace linkIO
