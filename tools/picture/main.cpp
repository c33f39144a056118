// mendrix-picture: makes picture files from PNG images, turns them back into PNG, and
// describes them and checks them against where the show puts them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "hosts/common/data_files.h"
#include "picture/picture_codec.h"
#include "tools/picture/fit.h"
#include "tools/picture/input_files.h"
#include "tools/picture/picture_command_line.h"
#include "tools/picture/png_files.h"
#include "tools/picture/quantize.h"
#include "tools/picture/scale.h"

namespace {

using namespace mendrix;
using namespace mendrix::tool;

constexpr std::string_view kProgram = "mendrix-picture";
// A file with problems, or one that could not be read, converted or written.
constexpr int kExitProblems = 1;
// The most of a picture file the loader reads, and one byte more to see that more follows.
constexpr std::size_t kPictureReadLimit = kPictureHeaderSize + kPictureDataCapacity + 1;

// A file that could not be read, converted or written, or that does not fit its place.
// One plain line: a line break in a file name is shown as \n.
int fileProblem(std::string_view problem) {
    const std::string line = cli::oneLine(problem);
    std::fprintf(stderr, "mendrix-picture: %s\n", line.c_str());
    return kExitProblems;
}

// The start of a picture file read for to-png or info, as much as the loader reads; a PNG
// given in its place is named as such.
Outcome<FileStart> readPictureFile(const std::string& path) {
    Outcome<FileStart> file = readFileStart(path, kPictureReadLimit);
    if (file && looksLikePng(file->bytes)) {
        return Failure{path + ": a PNG file, not a picture file (from-png makes a picture file of it)"};
    }
    return file;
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

// What keeps a picture of `size` from the places in question, as one message; nothing
// when it fits.
std::optional<std::string> misfitMessage(const std::string& file, std::optional<PicturePlace> named,
                                         PictureSize size) {
    const auto misfits = placementWarnings(placesInQuestion(named, size), size);
    if (misfits.empty()) {
        return std::nullopt;
    }
    std::string text = file + " is " + sizeText(size) + ", a picture the show cannot put in its place";
    for (std::size_t i = 0; i < misfits.size(); ++i) {
        text += (i == 0 ? ": " : "; ") + misfits[i];
    }
    return text;
}

int fromPng(const PictureCommand& command) {
    const std::string& in = command.files[0];
    const std::string& out = command.files[1];
    const std::optional<PicturePlace> fit = command.place;
    const std::optional<PicturePlace> named = fit ? fit : placeOfFile(out);
    // The size is judged by the PNG's header, before its pixels take any memory: without
    // --fit the image must fit as it is, with --fit it must be small enough to decode.
    const auto check = [&](std::uint32_t width, std::uint32_t height) -> std::optional<std::string> {
        const PictureSize size{static_cast<int>(width), static_cast<int>(height)};
        if (!fit) {
            return misfitMessage(in, named, size);
        }
        if (static_cast<long long>(width) * height > kMaxFitPixels) {
            return in + " is " + sizeText(size) + ", more than --fit scales down (at most " +
                   std::to_string(kMaxFitPixels) + " pixels, " + std::to_string(kMaxFitSide) + "x" +
                   std::to_string(kMaxFitSide) + " or any shape of as many)";
        }
        return std::nullopt;
    };
    Outcome<RgbaImage> image = readPng(in, check);
    if (!image) {
        return fileProblem(image.error());
    }
    const PictureSize original{image->width, image->height};
    if (fit) {
        const PictureSize target = largestFit(original, *fit);
        if (target != original) {
            image = scaleDown(*image, target);
            if (!image) {
                return fileProblem(image.error());
            }
            std::fprintf(stderr, "mendrix-picture: %s scaled down from %s to %s to fit %s\n",
                         cli::oneLine(in).c_str(), sizeText(original).c_str(), sizeText(target).c_str(),
                         placeText(*fit).c_str());
        }
    }
    const PictureSize size{image->width, image->height};
    if (const auto misfit = misfitMessage(in, named, size)) {
        return fileProblem(*misfit);
    }
    const std::vector<PicturePlace> places = placesInQuestion(named, size);

    const Outcome<QuantizeResult> result = quantize(*image, command.quantize);
    if (!result) {
        return fileProblem(result.error());
    }
    const Outcome<std::vector<std::uint8_t>> bytes = encodePictureFile(result->image);
    if (!bytes) {
        return fileProblem(bytes.error());
    }
    if (const Outcome<void> written = writeFile(out, *bytes); !written) {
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
    std::printf("%s: %dx%d, %d colours, %zu bytes (L = %zu); fits %s\n", out.c_str(), result->image.width,
                result->image.height, result->colorsUsed, bytes->size(), bytes->size() - kPictureHeaderSize,
                where.c_str());
    return cli::kExitNormal;
}

int toPng(const PictureCommand& command) {
    const std::string& in = command.files[0];
    const Outcome<FileStart> file = readPictureFile(in);
    if (!file) {
        return fileProblem(file.error());
    }
    const DecodedPicture decoded =
        decodePictureFile(file->bytes, {.fileLength = file->length, .bufferBefore = {}});
    for (const std::string& warning : decoded.warnings) {
        std::fprintf(stderr, "mendrix-picture: %s: %s\n", cli::oneLine(in).c_str(), warning.c_str());
    }
    if (const Outcome<void> written = writePalettePng(command.files[1], decoded.image); !written) {
        return fileProblem(written.error());
    }
    return cli::kExitNormal;
}

// The title picture the show loads before the farewell: the file given, or the one the
// show itself finds. Its bytes, and where they came from; nothing when the show would
// find no title (it would then stop at the title).
struct TitleBefore {
    std::vector<std::uint8_t> bytes;
    std::string from;
};
Outcome<std::optional<TitleBefore>> titleBefore(const std::optional<std::string>& given) {
    if (given) {
        Outcome<FileStart> file = readPictureFile(*given);
        if (!file) {
            return Failure{file.error()};
        }
        return std::optional<TitleBefore>(TitleBefore{std::move(file->bytes), *given});
    }
    const FileOpen opened = DataFiles(defaultDataDirs()).open(kTitlePlace.fileName);
    if (!opened.file) {
        return std::optional<TitleBefore>();
    }
    TitleBefore title{std::vector<std::uint8_t>(kPictureReadLimit),
                      "the show's own " + std::string(kTitlePlace.fileName)};
    std::size_t got = 0;
    for (FileRead read{1, FileError::None};
         read.count > 0 && read.error == FileError::None && got < title.bytes.size();) {
        read = opened.file->read(std::span(title.bytes).subspan(got));
        got += read.count;
    }
    title.bytes.resize(got);
    return std::optional<TitleBefore>(std::move(title));
}

int info(const PictureCommand& command) {
    const std::string& in = command.files[0];
    const Outcome<FileStart> file = readPictureFile(in);
    if (!file) {
        return fileProblem(file.error());
    }
    const std::optional<PicturePlace> as = command.place;
    const std::optional<PicturePlace> named = as ? as : placeOfFile(in);
    // A farewell is loaded over what the title left in the buffer: described so, it is
    // what the show will show.
    LoadContext context{.fileLength = file->length, .bufferBefore = {}};
    std::vector<std::uint8_t> buffer;
    std::string loadedAfter;
    if (named && named->role == kFarewellPlace.role) {
        const Outcome<std::optional<TitleBefore>> title = titleBefore(command.titleFile);
        if (!title) {
            return fileProblem(title.error());
        }
        if (*title) {
            buffer = bufferAfterLoad((*title)->bytes);
            context.bufferBefore = buffer;
            loadedAfter = (*title)->from;
        } else {
            loadedAfter = "no title picture (the show finds no " + std::string(kTitlePlace.fileName) + ")";
        }
    }
    const DecodedPicture decoded = decodePictureFile(file->bytes, context);
    const PictureSize size{decoded.declaredWidth, decoded.declaredHeight};
    const std::vector<PicturePlace> places = placesInQuestion(named, size);
    std::vector<std::string> warnings = placementWarnings(places, size);
    const auto contrast = contrastWarnings(places, decoded.image.palette);
    warnings.insert(warnings.end(), contrast.begin(), contrast.end());
    std::fputs(describePictureFile(file->bytes, warnings, context).c_str(), stdout);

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
    if (!loadedAfter.empty()) {
        std::printf("loaded after    %s\n", loadedAfter.c_str());
    }
    return decoded.warnings.empty() && warnings.empty() ? cli::kExitNormal : kExitProblems;
}

}  // namespace

int main(int argc, char** argv) {
    const Outcome<PictureCommand> command =
        parsePictureCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!command) {
        return cli::commandLineError(kProgram, command.error());
    }
    switch (command->kind) {
        case PictureCommand::Kind::Help: return cli::printHelp(pictureUsage());
        case PictureCommand::Kind::Version: return cli::printVersion(kProgram);
        case PictureCommand::Kind::FromPng: return fromPng(*command);
        case PictureCommand::Kind::ToPng: return toPng(*command);
        case PictureCommand::Kind::Info: return info(*command);
    }
    return cli::kExitCommandLine;
}
