// Rectangles printed by GoogleTest as their four numbers.
#pragma once

#include <ostream>

#include "console/frame.h"

namespace mendrix {

inline void PrintTo(const PixelRect& r, std::ostream* out) {
    *out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

}  // namespace mendrix
