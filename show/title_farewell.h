// The title screen before the first turn and the farewell screen after the last.
#pragma once

#include <array>

#include "console/console.h"
#include "picture/picture.h"

namespace mendrix {

void showTitle(Console& console, PictureBuffer& pictures);
void showFarewell(Console& console, PictureBuffer& pictures);

// The farewell's credit lines, as printed from column 20 of their rows.
struct CreditLine {
    int row;
    Text text;
};
const std::array<CreditLine, 4>& farewellCredits();

}  // namespace mendrix
