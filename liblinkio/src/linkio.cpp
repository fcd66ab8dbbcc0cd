/*
 * Provides the library's start and stop calls, both with empty bodies.
 */
#include "linkio/linkio.h"

namespace linkIO {

void linkioInit() {}

void linkioDeinit() {}

} // namespace linkIO
