/*
 * Creates the static object that registers ccUserValidateRequest with the framework.
 */
#include "accessio/UserValidateRequest.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccUserValidateRequest> r_ccUserValidateRequest;

} // namespace accessIO
