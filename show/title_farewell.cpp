/*
 * Shows the two screens around the turns. Each prints its text first, then the picture through the
 * caller's buffer, then pauses; the farewell plays three falling tones before its pause.
 */
#include "show/title_farewell.h"

#include <string>

#include "show/picture_places.h"

#ifndef MENDRIX_BUILT_WITH
// Must be a string literal, since it is joined to the literal before it at compile time.
#define MENDRIX_BUILT_WITH "a C++20 compiler"
#endif

namespace mendrix {

const CreditLine& titleLine() {
    static const CreditLine line{5, "        THE RAVED MENDRIX!"};
    return line;
}

void showTitle(Console& console, PictureBuffer& pictures) {
    console.setColor(kTitlePlace.textColor);
    console.locate(titleLine().row, kLinesColumn);
    console.printText(titleLine().text, true);
    showPicture(console, pictures, kTitlePlace.fileName, kTitlePlace.x, kTitlePlace.y);
    console.sleepOrKey(5);
    // Comes after the pause, so that the palette does not change while the title is still on show.
    console.resetPalette();
}

// Built on the first call and kept, so the reference stays valid. The leading spaces indent from
// column 20: 15 of them put the opening quote at column 35.
const std::array<CreditLine, 4>& farewellCredits() {
    static const std::array<CreditLine, 4> credits = {{
        {5, "       Written by the Mendrix team"},
        {17, std::string(15, ' ') + '"' + "Quack!" + '"'},
        {22, std::string(12, ' ') + "hello@mendrix.example"},
        {24, std::string(14, ' ') + "Built with " MENDRIX_BUILT_WITH},
    }};
    return credits;
}

void showFarewell(Console& console, PictureBuffer& pictures) {
    console.clearScreen();
    console.setColor(kFarewellPlace.textColor);
    for (const CreditLine& line : farewellCredits()) {
        console.locate(line.row, kLinesColumn);
        console.printText(line.text, true);
    }
    showPicture(console, pictures, kFarewellPlace.fileName, kFarewellPlace.x, kFarewellPlace.y);
    console.playTone(700, 4);
    console.playTone(600, 6);
    console.playTone(500, 8);
    console.sleepOrKey(4);
}

}  // namespace mendrix
