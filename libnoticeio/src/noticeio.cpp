#include "noticeio/noticeio.h"

// The library carries the role names of the audit vocabulary.
#include "journalio/AuditRoles.h"

namespace noticeIO {

void noticeioInit() {}

void noticeioDeinit() {}

} // namespace noticeIO
