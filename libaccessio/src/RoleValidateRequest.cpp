/*
 * Defines the fwk::RegisterObject instance for ccRoleValidateRequest, constructed during static
 * initialisation.
 */
#include "accessio/RoleValidateRequest.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccRoleValidateRequest> r_ccRoleValidateRequest;

} // namespace accessIO
