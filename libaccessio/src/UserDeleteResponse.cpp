/*
 * Creates the static object that registers ccUserDeleteResponse with the framework.
 */
#include "accessio/UserDeleteResponse.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccUserDeleteResponse> r_ccUserDeleteResponse;

} // namespace accessIO
