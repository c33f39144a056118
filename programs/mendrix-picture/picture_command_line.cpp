/*
 * Turns the words of the command line into a PictureCommand or a one-line mistake, and composes
 * the help text. parsePictureCommandLine takes the command word and readCommand goes on with the
 * same reader, so an option's value has to be fetched right after the option itself. parsePin and
 * parseRole turn such values into a colour or a place. File names are collected in the order typed
 * and counted at the end, and the first mistake or request for help ends the reading.
 */
#include "programs/mendrix-picture/picture_command_line.h"

#include "programs/command_line/command_line.h"
#include "programs/mendrix-picture/fit.h"

namespace mendrix::tool {

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit; callers test for -1 before they
// combine digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct Pin {
    int entry = 0;
    DacColor color;
};

// "N=RRGGBB" (or "N=#RRGGBB") as an entry and its colour snapped to 6 bits.
Outcome<Pin> parsePin(std::string_view text) {
    const auto bad = [&text](const char* why) {
        return Failure{"bad --pin '" + std::string(text) + "': " + why};
    };
    const auto equals = text.find('=');
    // At most two characters may stand before the equals sign, which also keeps the sum below far
    // from overflowing. "07=" is taken as entry 7, while "007=" is refused here.
    if (equals == std::string_view::npos || equals == 0 || equals > 2) {
        return bad("expected N=RRGGBB");
    }
    int entry = 0;
    for (char c : text.substr(0, equals)) {
        if (c < '0' || c > '9')
            return bad("the entry is not a number");
        // "13" becomes 1, then 1 * 10 + 3 = 13.
        entry = entry * 10 + (c - '0');
    }
    // Two digits can still give up to 99, and the entry later indexes the 16 pins, so the range
    // has to be checked before a Pin leaves here.
    if (entry > 15) {
        return bad("the entry is not 0 to 15");
    }
    // When the equals sign is the last character, substr gives an empty view rather than throwing;
    // the test for empty then keeps front() off it, and the length check reports the mistake.
    std::string_view hex = text.substr(equals + 1);
    if (!hex.empty() && hex.front() == '#') {
        hex.remove_prefix(1);
    }
    // Exactly six characters are needed for the loop below, whose highest index is 2 * 2 + 1 = 5.
    if (hex.size() != 6) {
        return bad("the colour is not six hex digits");
    }
    std::uint8_t rgb[3];
    for (std::size_t i = 0; i < 3; ++i) {
        // Two digits make one component: "FF8000" gives 255, 128 and 0 before snapping.
        const int high = hexDigit(hex[2 * i]);
        const int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return bad("the colour is not six hex digits");
        rgb[i] = snapComponent(static_cast<std::uint8_t>(high * 16 + low));
    }
    return Pin{entry, DacColor{rgb[0], rgb[1], rgb[2]}};
}

// The place named by the value of `option` (--fit, --as), just taken.
Outcome<PicturePlace> parseRole(cli::ArgumentReader& reader, const cli::Argument& option) {
    const Outcome<std::string_view> value = reader.valueOf(option, "title or farewell");
    if (!value) {
        return Failure{value.error()};
    }
    if (auto place = placeNamed(*value)) {
        return *place;
    }
    // The option's own text goes into the message, so one function serves both --fit and --as.
    return Failure{std::string(option.text) + " takes title or farewell, not '" + std::string(*value) + "'"};
}

}  // namespace

// The pixel limits and the list of places are filled in from the constants and the table that the
// code shares, so the help changes along with them; the rest is fixed text to be kept in step by
// hand.
std::string pictureUsage() {
    std::string text =
        std::string(
            "Usage: mendrix-picture COMMAND ARGUMENTS...\n"
            "Makes the show's picture files from PNG images, turns them back into PNG, and checks them.\n"
            "\n"
            "  mendrix-picture from-png IN.png OUT.bsv [--fit title|farewell] [--pin N=RRGGBB]...\n"
            "                  [--no-dither]\n"
            "      quantise a PNG to 16 colours of the 6-bit palette and write a picture file;\n"
            "      --fit scales the image down, keeping its shape, to the largest size that fits\n"
            "      the title's or the farewell's place and the picture buffer (an image that fits\n"
            "      already is left as it is), from images of any shape up to ") +
        std::to_string(kMaxFitPixels) + " pixels\n      and " + std::to_string(kMaxFitWidth) +
        " wide, and puts its background (its edge's colour, or its\n"
        "      transparency) at entry 0, the screen around it; --pin puts colour RRGGBB (hex,\n"
        "      snapped to 6 bits) at palette entry N (0-15); transparent pixels are laid on\n"
        "      the colour pinned at entry 0, or on black\n"
        "  mendrix-picture to-png IN.bsv OUT.png\n"
        "      write a picture file as a PNG in its own palette\n"
        "  mendrix-picture info IN.bsv [--as title|farewell] [--title TITLE.bsv]\n"
        "      describe a picture file (lengths, size, palette) and tell what is amiss with it,\n"
        "      where the show puts it included; a farewell is described as the show loads it,\n"
        "      over what the title picture left in the picture buffer: TITLE.bsv, or else the\n"
        "      Mendrix.bsv the show would load (from here, its data folder or beside it)\n"
        "  mendrix-picture --help | --version\n"
        "An option's value may also follow an equals sign: --fit=title.\n"
        "\n"
        "Where the show puts its pictures on its 640x480 screen, and the sizes that fit there:\n";
    for (const PicturePlace& place : kPicturePlaces) {
        std::string limits = placeLimits(place);
        // Breaks the limits over two indented lines at their first "; ". The text from placeLimits
        // must contain one: without it find gives npos and replace throws std::out_of_range.
        limits.replace(limits.find("; "), 2, ";\n    ");
        text +=
            "  the " + std::string(place.role) + ", " + std::string(place.fileName) + ", " + limits + "\n";
    }
    text +=
        "A picture is checked for the place that --fit or --as names, else for the one its file\n"
        "name gives (letter case aside); a picture of another name must fit one of the two.\n"
        "The title line is printed in colour 13 and the credits in colour 4, on colour 0; a\n"
        "warning says when their contrast ratio (WCAG 2) is below 4.5:1.\n"
        "\n"
        "Exit status: 0 done, and for info a file without problems; 1 the file has problems or\n"
        "does not fit, or could not be read, converted or written; 2 the command line could\n"
        "not be understood.\n";
    return text;
}

namespace {

using Kind = PictureCommand::Kind;

// --help or --version given after a command is answered at once, like anywhere else; any
// other option the command does not take is a mistake.
Outcome<PictureCommand> notAnOptionOfTheCommand(const cli::Argument& arg) {
    const bool help = arg.text == "--help" || arg.text == "-h";
    if (help || arg.text == "--version") {
        // Checked before answering, so a failure from takesNoValue is reported instead of the help
        // or the version.
        if (const Outcome<void> plain = cli::ArgumentReader::takesNoValue(arg); !plain) {
            return Failure{plain.error()};
        }
        // A fresh command, so files and options read so far are dropped and the file count is not
        // checked: "from-png a.png --help" gives Help although one name is missing.
        PictureCommand answer;
        answer.kind = help ? Kind::Help : Kind::Version;
        return answer;
    }
    return Failure{cli::unknownArgument(arg)};
}

// The files and options after the command word.
Outcome<PictureCommand> readCommand(Kind kind, cli::ArgumentReader& reader) {
    PictureCommand command;
    command.kind = kind;
    while (!reader.atEnd()) {
        const cli::Argument arg = reader.take();
        // Options are matched together with the command, so one that belongs to another command
        // falls through to the isOption branch: "to-png --fit title" is refused as an unknown
        // argument. That branch has to stay after the known options and before the file names.
        if (kind == Kind::FromPng && arg.text == "--no-dither") {
            if (const Outcome<void> plain = cli::ArgumentReader::takesNoValue(arg); !plain) {
                return Failure{plain.error()};
            }
            command.quantize.dither = false;
        } else if (kind == Kind::FromPng && arg.text == "--pin") {
            const Outcome<std::string_view> value = reader.valueOf(arg, "N=RRGGBB");
            if (!value) {
                return Failure{value.error()};
            }
            const Outcome<Pin> pin = parsePin(*value);
            if (!pin) {
                return Failure{pin.error()};
            }
            // parsePin has already held the entry to 0 to 15, so the index is within the pins.
            auto& pinned = command.quantize.pins[static_cast<std::size_t>(pin->entry)];
            // A second pin for an entry is refused even when the colour is the same, and "3=" and
            // "03=" count as the same entry.
            if (pinned) {
                return Failure{"entry " + std::to_string(pin->entry) + " is pinned twice"};
            }
            pinned = pin->color;
        } else if ((kind == Kind::FromPng && arg.text == "--fit") ||
                   (kind == Kind::Info && arg.text == "--as")) {
            const Outcome<PicturePlace> place = parseRole(reader, arg);
            if (!place) {
                return Failure{place.error()};
            }
            // Both options fill the same field, and `kind` tells which was meant. Unlike --pin, a
            // repeated option is no mistake: the last one stands.
            command.place = *place;
        } else if (kind == Kind::Info && arg.text == "--title") {
            const Outcome<std::string_view> value = reader.valueOf(arg, "a title picture file");
            if (!value) {
                return Failure{value.error()};
            }
            // Copied into a string, so the command does not depend on the argument text staying
            // alive.
            command.titleFile = std::string(*value);
        } else if (arg.isOption()) {
            // Returns at once, so the order of the words matters: "info --help --bogus" answers
            // with the help, while "info --bogus --help" fails on --bogus.
            return notAnOptionOfTheCommand(arg);
        } else {
            // Options may stand before, between or after the names; a name's place among the files
            // alone tells input from output.
            command.files.emplace_back(arg.text);
        }
    }
    // Counted after the loop, so a mistake in an option is reported before a missing or surplus
    // file name.
    const std::size_t wanted = kind == Kind::Info ? 1 : 2;
    if (command.files.size() != wanted) {
        return Failure{kind == Kind::FromPng ? "from-png needs IN.png and OUT.bsv"
                       : kind == Kind::ToPng ? "to-png needs IN.bsv and OUT.png"
                                             : "info needs IN.bsv"};
    }
    return command;
}

}  // namespace

Outcome<PictureCommand> parsePictureCommandLine(const std::vector<std::string_view>& args) {
    cli::ArgumentReader reader(args);
    // Has to come before take(), which needs a word to give.
    if (reader.atEnd()) {
        return Failure{"no command given"};
    }
    const cli::Argument command = reader.take();
    // The command words are compared exactly, letter case included.
    if (command.text == "from-png") {
        return readCommand(Kind::FromPng, reader);
    }
    if (command.text == "to-png") {
        return readCommand(Kind::ToPng, reader);
    }
    if (command.text == "info") {
        return readCommand(Kind::Info, reader);
    }
    // An option in place of the command: --help, -h and --version are answered here by the same
    // function as after a command, and another option is reported as unknown.
    if (command.isOption()) {
        return notAnOptionOfTheCommand(command);
    }
    return Failure{"unknown command '" + std::string(command.text) + "'"};
}

}  // namespace mendrix::tool
