// The trick board: the numbers 99 to 200 each with a symbol, the frame, the envelope
// and the instructions. Every multiple of 9 from 99 to 198 shows the answer symbol.
#pragma once

#include <array>
#include <cstdint>

#include "console/console.h"

namespace mendrix {

// Nine glyph codes of one turn; slot 0 is the answer symbol.
using Arrangement = std::array<std::uint8_t, 9>;

extern const std::array<Arrangement, 10> kArrangementTable;

// The slot whose symbol the number n (99 to 200) shows.
constexpr int symbolSlot(int n) {
    return (n - 99) % 9;
}

// Reseeds from the time of day and picks an index 0 to 9.
int pickArrangement(Console& console);

void drawBoard(Console& console, const Arrangement& arrangement);
void drawCaptions(Console& console);

}  // namespace mendrix
