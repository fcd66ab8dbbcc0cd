/*
 * Defines the fwk::RegisterObject instance for ccRoleDeleteResponse, constructed during static
 * initialisation.
 */
#include "accessio/RoleDeleteResponse.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccRoleDeleteResponse> r_ccRoleDeleteResponse;

} // namespace accessIO
