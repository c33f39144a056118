#include "show/reveal.h"

#include <array>

namespace mendrix {

void setBackground(Console& console) {
    const std::array<std::uint8_t, 3> components = {kBackground.red, kBackground.green, kBackground.blue};
    console.writeDac(0, components);
}

void hideAnswer(Console& console, const Arrangement& arrangement) {
    console.setPalette(4, kHiddenColor);
    console.setColor(4);
    console.locate(22, 41);
    console.printText(console.glyph(arrangement[0]), true);
    console.setColor(4);
    console.locate(22, 50);
    console.printText("The AMAZING Mendrix!", true);
}

namespace {

// Waits until the time of day has moved on by a tenth of a second. The clock starts
// again from 0 at midnight, where a deadline taken just before it would never be
// reached; a reading below the start means the day turned, and counts on from there.
void waitTenth(Console& console) {
    const float start = console.timeOfDay();
    const float deadline = start + 0.1F;
    for (;;) {
        float now = console.timeOfDay();
        if (now < start) {
            now += 86400.0F;
        }
        if (!(now < deadline)) {
            return;
        }
    }
}

}  // namespace

void revealAnswer(Console& console) {
    console.setColor(14);
    console.locate(2, 11);
    console.printText("Mendrix opens the envelope to find...............             ", true);
    for (int d = 0; d <= 63; ++d) {
        console.playTone(600 + 2 * d, 1);
        console.setPalette(4, kHiddenColor + d);
        waitTenth(console);
    }
    console.sleepOrKey(5);
}

}  // namespace mendrix
