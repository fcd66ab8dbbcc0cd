/*
 * Creates the static object that registers ccUserValidatePasswordResponse with the framework.
 */
#include "accessio/UserValidatePasswordResponse.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccUserValidatePasswordResponse> r_ccUserValidatePasswordResponse;

} // namespace accessIO
