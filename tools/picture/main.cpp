// mendrix-picture: makes picture files from PNG images, turns them back into PNG, and
// describes them and checks them against where the show puts them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "picture/picture_codec.h"
#include "tools/picture/fit.h"
#include "tools/picture/png_files.h"
#include "tools/picture/quantize.h"
#include "tools/picture/scale.h"

namespace {

using namespace mendrix;
using namespace mendrix::tool;

constexpr std::string_view kProgram = "mendrix-picture";
// A file with problems, or one that could not be read, converted or written.
constexpr int kExitProblems = 1;

std::string usage() {
    std::string text =
        "Usage: mendrix-picture COMMAND ARGUMENTS...\n"
        "Makes the show's picture files from PNG images, turns them back into PNG, and checks them.\n"
        "\n"
        "  mendrix-picture from-png IN.png OUT.bsv [--fit title|farewell] [--pin N=RRGGBB]...\n"
        "                  [--no-dither]\n"
        "      quantise a PNG to 16 colours of the 6-bit palette and write a picture file;\n"
        "      --fit scales the image down, keeping its shape, to the largest size that fits\n"
        "      the title's or the farewell's place and the picture buffer (an image that fits\n"
        "      already is left as it is); --pin puts colour RRGGBB (hex, snapped to 6 bits) at\n"
        "      palette entry N (0-15); transparent pixels are laid on the colour pinned at\n"
        "      entry 0, or on black\n"
        "  mendrix-picture to-png IN.bsv OUT.png\n"
        "      write a picture file as a PNG in its own palette\n"
        "  mendrix-picture info IN.bsv [--as title|farewell]\n"
        "      describe a picture file (lengths, size, palette) and tell what is amiss with it,\n"
        "      where the show puts it included\n"
        "  mendrix-picture --help | --version\n"
        "An option's value may also follow an equals sign: --fit=title.\n"
        "\n"
        "Where the show puts its pictures on its 640x480 screen, and the sizes that fit there:\n";
    for (const PicturePlace& place : kPicturePlaces) {
        std::string limits = placeLimits(place);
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

// A mistake on the command line, told in one line with a hint to --help.
int usageError(std::string_view problem) {
    return cli::commandLineError(kProgram, problem);
}

// A file that could not be read, converted or written, or that does not fit its place.
int fileProblem(std::string_view problem) {
    std::fprintf(stderr, "mendrix-picture: %.*s\n", static_cast<int>(problem.size()), problem.data());
    return kExitProblems;
}

// --help or --version given after a command is answered at once, like anywhere else; any
// other option the command does not take is a mistake.
int notAnOptionOfTheCommand(const cli::Argument& arg) {
    if (const auto status = cli::answerHelpOrVersion(kProgram, arg, usage())) {
        return *status;
    }
    return usageError(cli::unknownArgument(arg));
}

Outcome<std::vector<std::uint8_t>> readFile(const std::string& path) {
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Failure{path + ": cannot open: " + std::strerror(errno)};
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return Failure{path + ": cannot read: " + std::strerror(errno)};
    }
    return bytes;
}

// A picture file read for to-png or info; a PNG given in its place is named as such.
Outcome<std::vector<std::uint8_t>> readPictureFile(const std::string& path) {
    Outcome<std::vector<std::uint8_t>> bytes = readFile(path);
    if (bytes && looksLikePng(*bytes)) {
        return Failure{path + ": a PNG file, not a picture file (from-png makes a picture file of it)"};
    }
    return bytes;
}

Outcome<void> writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        return Failure{path + ": cannot write: " + std::strerror(errno)};
    }
    return {};
}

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
    if (equals == std::string_view::npos || equals == 0 || equals > 2) {
        return bad("expected N=RRGGBB");
    }
    int entry = 0;
    for (char c : text.substr(0, equals)) {
        if (c < '0' || c > '9')
            return bad("the entry is not a number");
        entry = entry * 10 + (c - '0');
    }
    if (entry > 15) {
        return bad("the entry is not 0 to 15");
    }
    std::string_view hex = text.substr(equals + 1);
    if (!hex.empty() && hex.front() == '#') {
        hex.remove_prefix(1);
    }
    if (hex.size() != 6) {
        return bad("the colour is not six hex digits");
    }
    std::uint8_t rgb[3];
    for (std::size_t i = 0; i < 3; ++i) {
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
    return Failure{std::string(option.text) + " takes title or farewell, not '" + std::string(*value) + "'"};
}

std::string sizeText(PictureSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string placeText(const PicturePlace& place) {
    return "the " + std::string(place.role) + " at (" + std::to_string(place.x) + ", " +
           std::to_string(place.y) + ")";
}

// The places a picture is checked for: the one named, or else every place it fits, or
// else, when it fits none, all of them.
std::vector<PicturePlace> placesInQuestion(std::optional<PicturePlace> named, PictureSize size) {
    if (named) {
        return {*named};
    }
    std::vector<PicturePlace> fitting;
    for (const PicturePlace& place : kPicturePlaces) {
        if (fitProblems(size, place).empty()) {
            fitting.push_back(place);
        }
    }
    return fitting.empty() ? std::vector<PicturePlace>(kPicturePlaces.begin(), kPicturePlaces.end())
                           : fitting;
}

// What keeps a picture of `size` from its places, one line each, with the size that would
// fit; empty when it fits one of them.
std::vector<std::string> placementWarnings(const std::vector<PicturePlace>& places, PictureSize size) {
    std::vector<std::string> lines;
    for (const PicturePlace& place : places) {
        const auto problems = fitProblems(size, place);
        if (problems.empty()) {
            return {};
        }
        const std::string as = "as " + placeText(place) + ": ";
        for (const FitProblem& problem : problems) {
            lines.push_back(as + problem.text);
        }
        const PictureSize fit = largestFit(size, place);
        if (fit.width > 0) {
            lines.push_back(as + "at this shape, " + sizeText(fit) + " would fit; from-png --fit " +
                            std::string(place.role) + " scales a PNG down to that");
        }
    }
    return lines;
}

std::vector<std::string> contrastWarnings(const std::vector<PicturePlace>& places, const Palette& palette) {
    std::vector<std::string> lines;
    for (const PicturePlace& place : places) {
        if (auto problem = contrastProblem(palette, place)) {
            lines.push_back("as " + placeText(place) + ": " + *problem);
        }
    }
    return lines;
}

int fromPng(cli::ArgumentReader& reader) {
    std::vector<std::string> files;
    QuantizeOptions options;
    std::optional<PicturePlace> fit;
    while (!reader.atEnd()) {
        const cli::Argument arg = reader.take();
        if (arg.text == "--no-dither") {
            if (const Outcome<void> plain = cli::ArgumentReader::takesNoValue(arg); !plain)
                return usageError(plain.error());
            options.dither = false;
        } else if (arg.text == "--pin") {
            const Outcome<std::string_view> value = reader.valueOf(arg, "N=RRGGBB");
            if (!value)
                return usageError(value.error());
            const Outcome<Pin> pin = parsePin(*value);
            if (!pin)
                return usageError(pin.error());
            if (options.pins[static_cast<std::size_t>(pin->entry)]) {
                return usageError("entry " + std::to_string(pin->entry) + " is pinned twice");
            }
            options.pins[static_cast<std::size_t>(pin->entry)] = pin->color;
        } else if (arg.text == "--fit") {
            const Outcome<PicturePlace> place = parseRole(reader, arg);
            if (!place)
                return usageError(place.error());
            fit = *place;
        } else if (arg.isOption()) {
            return notAnOptionOfTheCommand(arg);
        } else {
            files.emplace_back(arg.text);
        }
    }
    if (files.size() != 2) {
        return usageError("from-png needs IN.png and OUT.bsv");
    }
    Outcome<RgbaImage> image = readPng(files[0]);
    if (!image) {
        return fileProblem(image.error());
    }
    const PictureSize original{image->width, image->height};
    const std::optional<PicturePlace> named = fit ? fit : placeOfFile(files[1]);
    if (fit) {
        const PictureSize target = largestFit(original, *fit);
        if (target != original) {
            image = scaleDown(*image, target);
            if (!image) {
                return fileProblem(image.error());
            }
            std::fprintf(stderr, "mendrix-picture: %s scaled down from %s to %s to fit %s\n",
                         files[0].c_str(), sizeText(original).c_str(), sizeText(target).c_str(),
                         placeText(*fit).c_str());
        }
    }
    const PictureSize size{image->width, image->height};
    const std::vector<PicturePlace> places = placesInQuestion(named, size);
    if (const auto misfits = placementWarnings(places, size); !misfits.empty()) {
        std::string text =
            files[0] + " is " + sizeText(size) + ", a picture the show cannot put in its place:";
        for (const std::string& line : misfits) {
            text += "\n  " + line;
        }
        return fileProblem(text);
    }

    const Outcome<QuantizeResult> result = quantize(*image, options);
    if (!result) {
        return fileProblem(result.error());
    }
    const Outcome<std::vector<std::uint8_t>> bytes = encodePictureFile(result->image);
    if (!bytes) {
        return fileProblem(bytes.error());
    }
    if (const Outcome<void> written = writeFile(files[1], *bytes); !written) {
        return fileProblem(written.error());
    }
    for (const std::string& note : result->notes) {
        std::fprintf(stderr, "mendrix-picture: %s\n", note.c_str());
    }
    for (const std::string& warning : contrastWarnings(places, result->image.palette)) {
        std::fprintf(stderr, "mendrix-picture: warning: %s\n", warning.c_str());
    }
    std::string where;
    for (const PicturePlace& place : places) {
        where += (where.empty() ? "" : " or ") + placeText(place);
    }
    std::printf("%s: %dx%d, %d colours, %zu bytes (L = %zu); fits %s\n", files[1].c_str(),
                result->image.width, result->image.height, result->colorsUsed, bytes->size(),
                bytes->size() - kPictureHeaderSize, where.c_str());
    return cli::kExitNormal;
}

int toPng(cli::ArgumentReader& reader) {
    std::vector<std::string> files;
    while (!reader.atEnd()) {
        const cli::Argument arg = reader.take();
        if (arg.isOption()) {
            return notAnOptionOfTheCommand(arg);
        }
        files.emplace_back(arg.text);
    }
    if (files.size() != 2) {
        return usageError("to-png needs IN.bsv and OUT.png");
    }
    const Outcome<std::vector<std::uint8_t>> bytes = readPictureFile(files[0]);
    if (!bytes) {
        return fileProblem(bytes.error());
    }
    const DecodedPicture decoded = decodePictureFile(*bytes);
    for (const std::string& warning : decoded.warnings) {
        std::fprintf(stderr, "mendrix-picture: %s: %s\n", files[0].c_str(), warning.c_str());
    }
    if (const Outcome<void> written = writePalettePng(files[1], decoded.image); !written) {
        return fileProblem(written.error());
    }
    return cli::kExitNormal;
}

int info(cli::ArgumentReader& reader) {
    std::vector<std::string> files;
    std::optional<PicturePlace> as;
    while (!reader.atEnd()) {
        const cli::Argument arg = reader.take();
        if (arg.text == "--as") {
            const Outcome<PicturePlace> place = parseRole(reader, arg);
            if (!place)
                return usageError(place.error());
            as = *place;
        } else if (arg.isOption()) {
            return notAnOptionOfTheCommand(arg);
        } else {
            files.emplace_back(arg.text);
        }
    }
    if (files.size() != 1) {
        return usageError("info needs IN.bsv");
    }
    const Outcome<std::vector<std::uint8_t>> bytes = readPictureFile(files[0]);
    if (!bytes) {
        return fileProblem(bytes.error());
    }
    const DecodedPicture decoded = decodePictureFile(*bytes);
    const PictureSize size{decoded.declaredWidth, decoded.declaredHeight};
    const std::optional<PicturePlace> named = as ? as : placeOfFile(files[0]);
    const std::vector<PicturePlace> places = placesInQuestion(named, size);
    std::vector<std::string> warnings = placementWarnings(places, size);
    const auto contrast = contrastWarnings(places, decoded.image.palette);
    warnings.insert(warnings.end(), contrast.begin(), contrast.end());
    std::fputs(describePictureFile(*bytes, warnings).c_str(), stdout);

    std::string checked;
    for (const PicturePlace& place : places) {
        char ratio[16];
        std::snprintf(ratio, sizeof ratio, "%.1f:1",
                      contrastRatio(decoded.image.palette[static_cast<std::size_t>(place.textColor)],
                                    decoded.image.palette[0]));
        checked += (checked.empty() ? "" : "; ") + placeText(place) + ", text contrast " + ratio;
    }
    std::printf("checked as      %s (%s)\n", checked.c_str(),
                as ? "--as" : (named ? "by its file name" : "its file name is neither picture's"));
    return decoded.warnings.empty() && warnings.empty() ? cli::kExitNormal : kExitProblems;
}

}  // namespace

int main(int argc, char** argv) {
    cli::ArgumentReader reader(std::vector<std::string_view>(argv + 1, argv + argc));
    if (reader.atEnd()) {
        return cli::commandLineError(kProgram, "no command given");
    }
    const cli::Argument command = reader.take();
    if (command.text == "from-png")
        return fromPng(reader);
    if (command.text == "to-png")
        return toPng(reader);
    if (command.text == "info")
        return info(reader);
    if (command.isOption())
        return notAnOptionOfTheCommand(command);
    return usageError("unknown command '" + std::string(command.text) + "'");
}
