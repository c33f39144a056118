/*
 * Runs the show from opening the screen to the exit status. showSequence does not return to its
 * caller; the ProgramEnded exception carries the status out to runShow, which returns it.
 */
#include <memory>
#include <string>

#include "picture/picture.h"
#include "show/board.h"
#include "show/reveal.h"
#include "show/show.h"
#include "show/title_farewell.h"

namespace mendrix {

void showSequence(Console& console) {
    // The picture buffer lives for the whole run, zero at the start.
    static_assert(sizeof(PictureBuffer) == PictureBuffer::kBytes);
    auto pictures = std::make_unique<PictureBuffer>();

    console.openScreen();
    showTitle(console, *pictures);
    // Must follow showTitle, which ends by resetting the palette.
    setBackground(console);
    for (;;) {
        console.clearScreen();
        const Arrangement& arrangement =
            kArrangementTable[static_cast<std::size_t>(pickArrangement(console))];
        drawBoard(console, arrangement);
        hideAnswer(console, arrangement);
        console.playTone(700, 7);
        console.playTone(600, 5);
        drawCaptions(console);
        KeyString key;
        // Polls without a pause; an empty string means no key yet.
        do {
            key = console.pollKey();
        } while (key.empty());
        if (key == "\x1b") {
            break;
        }
        revealAnswer(console);
    }
    showFarewell(console, *pictures);
    console.endProgram();
}

int runShow(Host& host) {
    Console console(host);
    try {
        // No return is needed after the try block, because showSequence is [[noreturn]].
        showSequence(console);
    } catch (const ProgramEnded& end) {
        return end.status;
    }
}

}  // namespace mendrix
