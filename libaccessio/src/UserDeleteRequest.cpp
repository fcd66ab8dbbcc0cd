/*
 * Creates the static object that registers ccUserDeleteRequest with the framework.
 */
#include "accessio/UserDeleteRequest.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccUserDeleteRequest> r_ccUserDeleteRequest;

} // namespace accessIO
