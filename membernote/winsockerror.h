#pragma once
// The texts of the Winsock error numbers in the TLS bridge's log lines: a
// table of its own, apart from the networking library's texts.
#include "membernote/export.h"

namespace membernote {

// "WSAECONNRESET: Connection reset by peer" and the like; "[0] No Error"
// for 10000, "Unknown winsocket error" for a number the table lacks.
MEMBERNOTE_API const char* WinsockErrorText(int code);
// The text of the calling thread's last socket error.
MEMBERNOTE_API const char* LastWinsockErrorText();

} // namespace membernote
