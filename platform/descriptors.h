#pragma once
// The process's file descriptors as a resource that can run out.

#include "platform/export.h"

namespace platform {

// Raises the soft limit of open descriptors to the hard limit; returns the
// limit in force afterwards (0 when it cannot be read).
PLATFORM_API unsigned long RaiseDescriptorLimit();

// One descriptor held back for the moment the process has none left: let
// go, it lets a log line be written; taken again afterwards. Thread-safe.
PLATFORM_API void HoldSpareDescriptor();
PLATFORM_API void ReleaseSpareDescriptor();

} // namespace platform
