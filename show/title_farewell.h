// The title screen before the first turn and the farewell screen after the last.
#pragma once

#include <array>

#include "console/console.h"
#include "picture/picture.h"

namespace mendrix {

void showTitle(Console& console, PictureBuffer& pictures);
void showFarewell(Console& console, PictureBuffer& pictures);

// The column the title line and the credits are printed from.
inline constexpr int kLinesColumn = 20;

// A line of the title or the farewell, as printed from column kLinesColumn of its row.
struct CreditLine {
    int row;
    Text text;
};
const CreditLine& titleLine();
const std::array<CreditLine, 4>& farewellCredits();

}  // namespace mendrix
