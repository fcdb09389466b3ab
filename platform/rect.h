#pragma once
// RECT: a rectangle by its edges (right and bottom exclusive), as the
// region, painting and window calls take it.
#include <cstdint>

#include "platform/export.h"

struct PLATFORM_API RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
