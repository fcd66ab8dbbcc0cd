/*
 * Defines the fwk::RegisterObject instance for ccRoleDeleteRequest, constructed during static
 * initialisation.
 */
#include "accessio/RoleDeleteRequest.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccRoleDeleteRequest> r_ccRoleDeleteRequest;

} // namespace accessIO
