#include "kmb/kmb.h"

#include "kmb/ccKmbNode.h"
#include "kmb/ccKmbReflectionEntry.h"
#include "kmb/ccProcessRequest.h"
#include "kmb/ccProcessResponse.h"

namespace kmb {

// Every creatable class of the library, so that bus payloads and stored rows can
// be rebuilt by type name. Later node and payload classes join this list.
fwk::RegisterObject<ccProcessRequest> r_ccProcessRequest;
fwk::RegisterObject<ccProcessResponse> r_ccProcessResponse;
fwk::RegisterObject<ccKmbReflectionEntry> r_ccKmbReflectionEntry;
fwk::RegisterObject<ccKmbNode> r_ccKmbNode;

void kmbInit() {}

void kmbDeinit() {}

} // namespace kmb
