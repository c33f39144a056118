/*
 * Draws the board and picks the symbols it shows. A number from 100 to 200 less its digit sum is a
 * multiple of 9, as 157 - 13 = 144, and symbolSlot gives those slot 0, so a visitor who subtracts
 * correctly finds arrangement[0]. The arrangement drawn must therefore be the one given to
 * hideAnswer in the same turn.
 */
#include "show/board.h"

#include <string>

namespace mendrix {

// Each row starts with a different code, so every index has its own answer symbol. That code does
// not recur within its row, or a wrong result could show the answer too.
const std::array<Arrangement, 10> kArrangementTable = {{
    {146, 152, 155, 156, 157, 225, 232, 228, 235},
    {152, 155, 156, 157, 225, 232, 234, 235, 228},
    {155, 156, 157, 228, 232, 234, 235, 152, 146},
    {156, 157, 225, 232, 234, 235, 152, 146, 155},
    {157, 225, 232, 234, 235, 152, 146, 155, 156},
    {225, 232, 234, 235, 152, 146, 155, 156, 157},
    {232, 234, 235, 152, 146, 155, 228, 157, 225},
    {234, 235, 152, 146, 155, 228, 157, 225, 232},
    {235, 152, 146, 155, 228, 157, 225, 232, 234},
    {228, 146, 155, 225, 157, 225, 232, 234, 156},
}};

int pickArrangement(Console& console) {
    console.reseedRandom(static_cast<double>(console.timeOfDay()));
    // Cuts the fraction: 0.37 gives 3. The random value must stay below 1, since 1.0 would give
    // 10, one past the table.
    return static_cast<int>(static_cast<double>(console.randomUnit()) * 10.0);
}

namespace {

void drawNumberGrid(Console& console, const Arrangement& arrangement) {
    console.setColor(13);
    int row = 2;
    console.locate(row, 3);
    for (int n = 99; n <= 200; ++n) {
        console.printNumber(static_cast<std::int16_t>(n));
        console.printText(console.glyph(arrangement[static_cast<std::size_t>(symbolSlot(n))]), false);
        console.printText(" ", false);
        // Ends a row after each multiple of 11. 99 is one, so it stands alone on row 2; 100 to 110
        // fill row 4, and 199 and 200 come last on row 22.
        if (n % 11 == 0) {
            row += 2;
            console.locate(row, 2);
        }
    }
}

void putGlyphAt(Console& console, int row, int column, int code) {
    console.locate(row, column);
    console.printText(console.glyph(code), false);
}

void drawFrame(Console& console) {
    console.setColor(9);
    for (int r = 1; r <= 30; ++r) {
        putGlyphAt(console, r, 1, 179);
        putGlyphAt(console, r, 80, 179);
    }
    for (int c = 1; c <= 80; ++c) {
        putGlyphAt(console, 1, c, 196);
        putGlyphAt(console, 30, c, 196);
    }
    // Both loops have written the corner cells, so the corner glyphs must go last.
    putGlyphAt(console, 1, 1, 218);
    putGlyphAt(console, 1, 80, 191);
    putGlyphAt(console, 30, 1, 192);
    putGlyphAt(console, 30, 80, 217);
}

}  // namespace

void drawBoard(Console& console, const Arrangement& arrangement) {
    drawNumberGrid(console, arrangement);
    drawFrame(console);
    console.drawBox(300, 326, 350, 360, 12);
}

void drawCaptions(Console& console) {
    struct Caption {
        int color, row, column;
        std::string text;
        bool lineBreak;
    };
    const std::string quote(1, '"');
    // revealAnswer later prints over the caption on row 2, so a longer text here could leave its
    // end showing.
    const Caption captions[] = {
        {11, 2, 15, "Mendrix says, " + quote + "Pick any 3 digit number from 100 to 200" + quote, true},
        {12, 24, 30, "       Your Symbol", true},
        {10, 25, 3, "  Add your number's 3 digits together and subtract that from your number", true},
        {14, 26, 3, "Then concentrate on the symbol to the right of your answer and hit any key!", true},
        {9, 28, 2, "                           Hit Escape key to quit!", false},
    };
    for (const Caption& caption : captions) {
        console.setColor(caption.color);
        console.locate(caption.row, caption.column);
        console.printText(caption.text, caption.lineBreak);
    }
}

}  // namespace mendrix
