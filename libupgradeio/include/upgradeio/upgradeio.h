#pragma once

namespace upgradeIO {

// A program calls these only so that the library is linked in; they do nothing.
void upgradeioInit();
void upgradeioDeinit();

} // namespace upgradeIO
