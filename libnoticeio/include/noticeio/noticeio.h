#pragma once

namespace noticeIO {

// A program calls these only so that the library is linked in and its payload
// types register when it loads; they do nothing else.
void noticeioInit();
void noticeioDeinit();

} // namespace noticeIO
