#pragma once
// The thread's last-error slot and the texts of error numbers. Error
// numbers are Linux errno values.
#include <cerrno>
#include <string>

namespace platform {

int GetLastError();
void SetLastError(int error);
// Stores the current errno in the last-error slot and returns it.
int SaveErrno();

// The C library's text for an error number ("Unknown error N" when it has
// none of its own, as strerror_r gives it).
std::string ErrorText(int error);

} // namespace platform
