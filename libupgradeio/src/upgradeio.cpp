/*
 * Empty start and end hooks of the library, without effect.
 */
#include "upgradeio/upgradeio.h"

namespace upgradeIO {

void upgradeioInit() {}

void upgradeioDeinit() {}

} // namespace upgradeIO
