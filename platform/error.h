#pragma once
// The thread's last-error slot and the texts of error numbers. Error
// numbers are Linux errno values.
#include <cerrno>
#include <string>

#include "platform/export.h"

namespace platform {

PLATFORM_API int GetLastError();
PLATFORM_API void SetLastError(int error);
// Stores the current errno in the last-error slot and returns it.
PLATFORM_API int SaveErrno();

// The C library's text for an error number ("Unknown error N" when it has
// none of its own, as strerror_r gives it).
PLATFORM_API std::string ErrorText(int error);

} // namespace platform
