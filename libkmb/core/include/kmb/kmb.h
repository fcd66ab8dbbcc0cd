#pragma once

#include "fwk/RegisterObject.h"

#include <string>

namespace fwk {
class ISerialize;
}

namespace kmb {

class ccKmbNode;
class ccKmbReflectionEntry;
class ccProcessRequest;
class ccProcessResponse;

// A program calls these only so that the library is linked in and its payload
// types register when it loads; they do nothing else.
void kmbInit();
void kmbDeinit();

// A new, empty object of the class a request body's element names, or null for a
// name that no postable class has.
fwk::ISerialize* KmbObjectFactory(const std::string& elementName);

// The load-time registrations, in the order the library makes them.
extern fwk::RegisterObject<ccProcessRequest> r_ccProcessRequest;
extern fwk::RegisterObject<ccProcessResponse> r_ccProcessResponse;
extern fwk::RegisterObject<ccKmbReflectionEntry> r_ccKmbReflectionEntry;
extern fwk::RegisterObject<ccKmbNode> r_ccKmbNode;

} // namespace kmb
