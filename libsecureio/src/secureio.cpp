#include "secureio/secureio.h"

// The library carries the role names of the audit vocabulary.
#include "journalio/AuditRoles.h"

namespace secureIO {

void secureioInit() {}
void secureioDeinit() {}

} // namespace secureIO
