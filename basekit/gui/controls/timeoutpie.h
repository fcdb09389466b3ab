#pragma once
// The pie of the time-out graphic, drawn in software into a top-down
// 32-bit picture (blue, green, red, alpha): the wedge of the circle (cx, cy,
// r) from the radial of the end point counter-clockwise (as seen on the
// screen) up to the top is black, the rest of the circle's box white. The
// end point lies on the circle at the angle of the time left.
#include <cstdint>
#include <vector>

#include "basekit/export.h"

struct BASEKIT_API TimeoutPie {
    long centreX = 0;
    long centreY = 0;
    long radius = 0;
};

// Draws into pixels (width × height, all of it white before): the box of
// the circle becomes white, then the wedge black. The end point's angle
// (radians, y downward) is (maximum − value) / (maximum − minimum) × 2π −
// π/2. A value at the minimum draws the whole disc; at the maximum nothing
// is left. Needs maximum ≠ minimum.
BASEKIT_API void DrawTimeoutPie(std::vector<uint32_t>& pixels, long width, long height, const TimeoutPie& pie, long value,
                    long minimum, long maximum);
