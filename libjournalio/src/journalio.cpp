/*
 * Start and stop hooks of the library; both do nothing.
 */
#include "journalio/journalio.h"

namespace journalIO {

void journalioInit() {}

void journalioDeinit() {}

} // namespace journalIO
