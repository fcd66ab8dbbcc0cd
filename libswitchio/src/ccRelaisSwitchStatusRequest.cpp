/*
 * Carries the names of the relays whose switch status a client asks for. The names sit in the
 * nested record m_request, which reads and writes the count and the names, while the outer class
 * adds the version and the access methods. setRelaisName and both Serialize methods hold the list
 * to MaxRelaisNames. Deserialize reads into a separate record first and passes it on only when it
 * is complete.
 */
#include "switchio/ccRelaisSwitchStatusRequest.h"

#include "fwk/cObjectFactory.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_basic_int.h"

namespace switchIO {

fwk::RegisterObject<ccRelaisSwitchStatusRequest> r_ccRelaisSwitchStatusRequest;

namespace {
void TraceTooManyNames(const char* operation) {
    FWK_TRACE("SWITCHIO", "114", 1,
              std::string("ccRelaisSwitchStatusRequest::") + operation + ": more than " +
                  std::to_string(ccRelaisSwitchStatusRequest::MaxRelaisNames) + " relay names",
              "");
}
} // namespace

using Record = ccRelaisSwitchStatusRequest::RelaisSwitchStatusRequestStructv0;

// The limit is tested before the size is narrowed to a signed byte, which could not hold a count
// above 127. The count takes one byte, but each name is written as an int, unlike in
// ccRelaisSwitchCommand, where a relay name is a signed byte.
bool Record::Serialize(fwk::cSerializeBuffer& buffer) const {
    if (relaisNames.size() > static_cast<std::size_t>(MaxRelaisNames)) {
        TraceTooManyNames("Serialize");
        return false;
    }
    fwk::s_basic_int<signed char>(static_cast<signed char>(relaisNames.size())).Serialize(buffer);
    for (board::_RelaisNameEnum name : relaisNames) {
        fwk::s_basic_int<int>(name).Serialize(buffer);
    }
    return true;
}

// Appends names as they are read, so a failure part way leaves the earlier ones in this record.
// The caller therefore reads into a local record.
bool Record::Deserialize(fwk::cSerializeBuffer& buffer) {
    fwk::s_basic_int<signed char> count;
    if (!count.Deserialize(buffer)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        fwk::s_basic_int<int> name;
        if (!name.Deserialize(buffer)) {
            return false;
        }
        relaisNames.push_back(static_cast<board::_RelaisNameEnum>(static_cast<int>(name)));
    }
    return true;
}

// Each name brings its own leading space, so the text can follow the heading directly; an empty
// list gives an empty text.
std::string Record::ToString(const std::string& /*format*/) const {
    std::string text;
    for (board::_RelaisNameEnum name : relaisNames) {
        text += std::string(" RelaisName=") + board::RelaisNameText(name);
    }
    return text;
}

Record& Record::operator=(const Record& other) {
    if (this != &other) {
        relaisNames.insert(relaisNames.end(), other.relaisNames.begin(), other.relaisNames.end());
    }
    return *this;
}

// Any index outside the list gives relay_none instead of an error: with two names, 0 and 1 are
// valid, while -1 and 2 return relay_none.
board::_RelaisNameEnum ccRelaisSwitchStatusRequest::getRelaisName(int index) const {
    if (index < 0 || index >= getRelaisNameCount()) {
        return board::relay_none;
    }
    return m_request.relaisNames[static_cast<std::size_t>(index)];
}

// Adds a name at the end rather than replacing one. When the list is full, the name is dropped and
// false returned, with the list unchanged; duplicates are not filtered out.
bool ccRelaisSwitchStatusRequest::setRelaisName(board::_RelaisNameEnum name) {
    if (getRelaisNameCount() >= MaxRelaisNames) {
        TraceTooManyNames("setRelaisName");
        return false;
    }
    m_request.relaisNames.push_back(name);
    return true;
}

bool ccRelaisSwitchStatusRequest::Serialize(fwk::cSerializeBuffer& buffer) const {
    // The record makes the same test, but only after the version would have been written; testing
    // here keeps a refused request from leaving a lone version in the buffer.
    if (getRelaisNameCount() > MaxRelaisNames) {
        TraceTooManyNames("Serialize");
        return false;
    }
    SerializeVersion(buffer);
    return m_request.Serialize(buffer);
}

bool ccRelaisSwitchStatusRequest::Deserialize(fwk::cSerializeBuffer& buffer) {
    const int version = DeserializeVersion(buffer);
    if (!IsVersion(version, Version())) {
        FWK_TRACE("SWITCHIO", "103", 1,
                  "ccRelaisSwitchStatusReqest::Deserialize invalid version " +
                      std::to_string(version & 0xFF),
                  "");
        return false;
    }
    // Read apart first, so that a request cut short adds no names.
    Record read;
    if (!read.Deserialize(buffer)) {
        return false;
    }
    m_request = read;
    return true;
}

std::string ccRelaisSwitchStatusRequest::ToString(const std::string& format) const {
    const std::string head = format == "SI" ? "ccRelaisSwitchStatusRequest:"
                                            : "typeinfo=" + fwk::cObjectFactory::ToString(this, "");
    return head + m_request.ToString(format);
}

} // namespace switchIO
