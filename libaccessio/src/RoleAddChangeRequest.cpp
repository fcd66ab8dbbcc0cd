/*
 * Defines the fwk::RegisterObject instance for ccRoleAddChangeRequest, constructed during static
 * initialisation.
 */
#include "accessio/RoleAddChangeRequest.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccRoleAddChangeRequest> r_ccRoleAddChangeRequest;

} // namespace accessIO
