#pragma once
// The engine's network error codes and their names ("ERR_ABORTED" for -3),
// the names without the "net::" the engine puts before them in its texts.
#include <string>

#include "platform/export.h"

namespace platform {
namespace web {

// The name of a code; null for a code without one.
PLATFORM_API const char* NetErrorName(int code);
// The code of an engine's error text ("net::ERR_CONNECTION_REFUSED", or
// the name alone); kErrorFailed (-2) for a text without a known name.
PLATFORM_API int NetErrorCode(const std::string& text);

}  // namespace web
}  // namespace platform
