/*
 * Defines the fwk::RegisterObject instance for ccRoleAddChangeResponse, constructed during static
 * initialisation.
 */
#include "accessio/RoleAddChangeResponse.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccRoleAddChangeResponse> r_ccRoleAddChangeResponse;

} // namespace accessIO
