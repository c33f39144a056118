// The two ways of scaling the window's picture (scaling.h has how), by name.
#pragma once

#include <optional>
#include <string_view>

namespace mendrix {

// Sharp: as large as fits at 4:3, whole pixels enlarged first and only the last fraction
// smoothed. Integer: whole-number scales only.
enum class Scaling { Sharp, Integer };

// "sharp" or "integer"; nothing for any other name.
std::optional<Scaling> scalingNamed(std::string_view name);

}  // namespace mendrix
