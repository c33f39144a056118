#include "hosts/common/scaling_mode.h"

namespace mendrix {

std::optional<Scaling> scalingNamed(std::string_view name) {
    if (name == "sharp") {
        return Scaling::Sharp;
    }
    if (name == "integer") {
        return Scaling::Integer;
    }
    return std::nullopt;
}

}  // namespace mendrix
