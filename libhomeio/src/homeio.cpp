/*
 * Defines the library's start and stop calls, which do nothing.
 */
#include "homeio/homeio.h"

namespace homeIO {

void homeioInit() {}

void homeioDeinit() {}

} // namespace homeIO
