/*
 * Keeps the one InitParams object as a function-local static, shared by all callers.
 */
#include "lobbykit/config/initparams.h"

namespace common {

InitParams& InitParams::Instance() {
    static InitParams params;
    return params;
}

} // namespace common
