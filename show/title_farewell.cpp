#include "show/title_farewell.h"

#include <string>

#ifndef MENDRIX_BUILT_WITH
#define MENDRIX_BUILT_WITH "a C++20 compiler"
#endif

namespace mendrix {

void showTitle(Console& console, PictureBuffer& pictures) {
    console.setColor(13);
    console.locate(5, 20);
    console.printText("        THE RAVED MENDRIX!", true);
    showPicture(console, pictures, "Mendrix.bsv", 160, 100);
    console.sleepOrKey(5);
    console.resetPalette();
}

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
    console.setColor(4);
    for (const CreditLine& line : farewellCredits()) {
        console.locate(line.row, 20);
        console.printText(line.text, true);
    }
    showPicture(console, pictures, "quackbye.bsv", 235, 100);
    console.playTone(700, 4);
    console.playTone(600, 6);
    console.playTone(500, 8);
    console.sleepOrKey(4);
}

}  // namespace mendrix
