#include "noticeio/noticeio.h"

namespace noticeIO {

void noticeioInit() {}

void noticeioDeinit() {}

} // namespace noticeIO
