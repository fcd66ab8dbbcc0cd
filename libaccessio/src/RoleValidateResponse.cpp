/*
 * Defines the fwk::RegisterObject instance for ccRoleValidateResponse, constructed during static
 * initialisation.
 */
#include "accessio/RoleValidateResponse.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccRoleValidateResponse> r_ccRoleValidateResponse;

} // namespace accessIO
