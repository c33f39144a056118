// What the fatal error's message box says.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "hosts/sdl/fatal_box.h"

namespace mendrix {
namespace {

// Holds the box's wording to exact strings: the report comes first, then a blank line, then advice
// that depends on whether a missing file, a damaged file or neither is handed to fatalBoxText. The
// last test checks the breaking of lines on its own, with a name too long for a line.
constexpr const char* kReport = "File not found in module MENDRIX  at address 3F8A:0011";

TEST(FatalBoxText, AMissingFileIsNamedWithEveryFolderLookedInAndWhatToDo) {
    const MissingFile missing{"Mendrix.bsv",
                              {"/home/ann (the current directory)", "/usr/share/mendrix", "/usr/games"}};
    // Folders stand one to a line with four blanks before them, while the prose around them is
    // wrapped: the line ending in "or install" has 68 characters, and "Mendrix" would take it past
    // 70.
    EXPECT_EQ(fatalBoxText(kReport, missing),
              "Mendrix has stopped with this report:\n"
              "File not found in module MENDRIX  at address 3F8A:0011\n"
              "\n"
              "The file Mendrix.bsv is in none of these folders (letter case aside):\n"
              "    /home/ann (the current directory)\n"
              "    /usr/share/mendrix\n"
              "    /usr/games\n"
              "\n"
              "To see the show, put Mendrix.bsv in one of these folders, or install\n"
              "Mendrix again, and start it anew.");
}

TEST(FatalBoxText, AnyOtherErrorPointsToThePictureToolAndAFreshInstall) {
    EXPECT_EQ(fatalBoxText("Bad file mode in module MENDRIX  at address 3F8A:0020", std::nullopt),
              "Mendrix has stopped with this report:\n"
              "Bad file mode in module MENDRIX  at address 3F8A:0020\n"
              "\n"
              "Installing Mendrix again restores the show's own pictures; for a\n"
              "picture of your own, 'mendrix-picture info FILE' tells what is amiss\n"
              "with it.");
}

TEST(FatalBoxText, ADamagedFileIsNamedWithWhereItWasFoundAndWhatIsWrong) {
    const DamagedFile damaged{
        {"quackbye.bsv", "/usr/share/mendrix/quackbye.bsv", "/usr/share/mendrix"},
        "its 600x300 image does not fit the screen from (235, 100): at most 405x380 fits there"};
    // The reason runs on inside the sentence and gets its full stop from the function; the folder
    // is named there, the full path in the command. The first line of that sentence ends at
    // exactly 70 characters.
    EXPECT_EQ(
        fatalBoxText("Illegal function call in module MENDRIX  at address 3F8A:0030", std::nullopt, damaged),
        "Mendrix has stopped with this report:\n"
        "Illegal function call in module MENDRIX  at address 3F8A:0030\n"
        "\n"
        "The file quackbye.bsv found in /usr/share/mendrix cannot be shown: its\n"
        "600x300 image does not fit the screen from (235, 100): at most 405x380\n"
        "fits there.\n"
        "\n"
        "'mendrix-picture info /usr/share/mendrix/quackbye.bsv' tells what is\n"
        "amiss with it; installing Mendrix again restores the show's own\n"
        "pictures.");
}

TEST(FatalBoxText, ProseIsBrokenAtBlanksIntoShortLinesAndALongWordStaysWhole) {
    const std::string longName(90, 'x');
    const std::string text = fatalBoxText(kReport, MissingFile{longName + ".bsv", {"/a"}});
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(longName) == std::string::npos) {
            EXPECT_LE(line.size(), 70U) << line;
        } else {
            EXPECT_TRUE(line == "The file " + longName + ".bsv" || line == "put " + longName + ".bsv" ||
                        line.starts_with(longName) || line.ends_with(longName + ".bsv"))
                << line;
        }
    }
    // A name cut in pieces could pass the loop, as the pieces fit into short lines; finding it
    // whole in the text rules that out.
    EXPECT_NE(text.find(longName + ".bsv"), std::string::npos);
}

}  // namespace
}  // namespace mendrix
