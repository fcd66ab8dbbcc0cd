/*
 * Creates the static object that registers ccUserValidateResponse with the framework.
 */
#include "accessio/UserValidateResponse.h"

#include "fwk/RegisterObject.h"

namespace accessIO {

fwk::RegisterObject<ccUserValidateResponse> r_ccUserValidateResponse;

} // namespace accessIO
