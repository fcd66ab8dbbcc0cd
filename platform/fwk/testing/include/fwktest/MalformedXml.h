#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace fwktest {

// A document a hostile peer may send.
struct MalformedXml {
    std::string name;
    std::string text;
};
inline void PrintTo(const MalformedXml& document, std::ostream* out) {
    *out << document.name;
}

// Documents each `prefix` + document + `suffix` (an envelope, say), that an XML reader
// must refuse: not well-formed from their first few bytes on, with the same fault
// repeated to the end (a reader that reads on past its first fault pays for every
// repeat); declaring more namespaces in scope than a document from outside may (255
// nested elements of 32 declarations each, 218,125 bytes whatever `size`); or
// repeating, to the end, a namespace fault that libxml2 reports as an error or a
// warning only. Those that repeat fill `size` bytes.
std::vector<MalformedXml> MalformedDocuments(std::size_t size, const std::string& prefix = "",
                                             const std::string& suffix = "");

} // namespace fwktest
