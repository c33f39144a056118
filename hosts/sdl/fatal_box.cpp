/*
 * Composes the text of the fatal error box, decides whether it is wanted and shows it through SDL.
 * The advice is wrapped here, while the report and the folder names keep their own lines whatever
 * their length.
 */
#include "hosts/sdl/fatal_box.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace mendrix {
namespace {

// Prose broken into lines of at most `width` characters, at blanks.
std::string wrapped(std::string_view prose, std::size_t width = 70) {
    std::string text;
    std::size_t lineLength = 0;
    std::size_t at = 0;
    while (at < prose.size()) {
        // Without a further blank, find gives npos and the minimum makes the end of the prose the
        // word's end; `at` then passes the size and the loop stops.
        const std::size_t end = std::min(prose.find(' ', at), prose.size());
        const std::string_view word = prose.substr(at, end - at);
        // The 1 is the blank before the word: after 64 characters a word of 5 fills the line to 70
        // exactly, and one of 6 starts a new line. A word longer than the width is never split and
        // stands on a line of its own.
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            text += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            text += ' ';
            ++lineLength;
        }
        text += word;
        lineLength += word.size();
        at = end + 1;
    }
    return text;
}

}  // namespace

std::string fatalBoxText(std::string_view report, const std::optional<MissingFile>& missing,
                         const std::optional<DamagedFile>& damaged) {
    std::string text = "Mendrix has stopped with this report:\n";
    text.append(report).append("\n\n");
    // A damaged file takes precedence: when both are given, the missing one is not mentioned.
    if (damaged) {
        text.append(wrapped("The file " + damaged->file.name + " found in " + damaged->file.folder +
                            " cannot be shown: " + damaged->problem + "."));
        text.append("\n\n").append(wrapped("'mendrix-picture info " + damaged->file.path +
                                           "' tells what is amiss with it; installing Mendrix again "
                                           "restores the show's own pictures."));
    } else if (missing) {
        text.append(
            wrapped("The file " + missing->name + " is in none of these folders (letter case aside):"));
        text.append("\n");
        for (const std::string& folder : missing->folders) {
            text.append("    ").append(folder).append("\n");
        }
        text.append("\n").append(
            wrapped("To see the show, put " + missing->name +
                    " in one of these folders, or install Mendrix again, and start it anew."));
    } else {
        // With neither file known, the advice stays general and FILE is left for the user to fill
        // in.
        text.append(
            wrapped("Installing Mendrix again restores the show's own pictures; for a picture of your "
                    "own, 'mendrix-picture info FILE' tells what is amiss with it."));
    }
    return text;
}

bool fatalBoxWanted() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) == 0;
#else
    return ::isatty(STDERR_FILENO) == 0;
#endif
}

bool showFatalBox(const std::string& text) {
    // SDL returns 0 on success. The box has no parent window, so it does not depend on the show's
    // window still existing.
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kFatalBoxTitle, text.c_str(), nullptr) == 0;
}

}  // namespace mendrix
