/*
 * Creates the static object that registers ccUserAddChangeResponse with the framework.
 */
#include "accessio/UserAddChangeResponse.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccUserAddChangeResponse> r_ccUserAddChangeResponse;

} // namespace accessIO
