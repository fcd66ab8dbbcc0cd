/*
 * Gives the payload classes one shared version check for reading, and two text helpers that show a
 * mask or a length in place of the bytes.
 */
#include "PayloadForms.h"

#include "fwk/cTracepoint.h"

namespace secureIO {

bool ReadVersion(const fwk::ISerialize& object, fwk::cSerializeBuffer& buffer,
                 const char* className, const char* module, const char* id, const char* sourceFile,
                 int line) {
    const int version = object.DeserializeVersion(buffer);
    if (fwk::ISerialize::IsVersion(version, 1)) {
        return true;
    }
    // The trace shows the low 8 bits only: a version of 258 is reported as 2.
    fwk::cTracepoint::Call(module, id, 1,
                           std::string(className) + "::Deserialize invalid version " +
                               std::to_string(version & 0xFF),
                           "", sourceFile, line);
    return false;
}

std::string Mask(bool isSet) {
    return isSet ? "****" : "";
}

std::string Length(const fwk::cData& data) {
    return std::to_string(static_cast<unsigned short>(data.Size()));
}

} // namespace secureIO
