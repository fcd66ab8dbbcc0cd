#include "secureio/secureio.h"

#include "secureio/AuditRoles.h"

namespace secureIO {

void secureioInit() {}
void secureioDeinit() {}

} // namespace secureIO
