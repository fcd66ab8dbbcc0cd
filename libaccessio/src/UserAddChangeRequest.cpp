/*
 * Creates the static object that registers ccUserAddChangeRequest with the framework.
 */
#include "accessio/UserAddChangeRequest.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccUserAddChangeRequest> r_ccUserAddChangeRequest;

} // namespace accessIO
