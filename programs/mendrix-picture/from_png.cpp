// from-png: decoded, scaled down with --fit, checked against its place, quantized to 16
// colours and written as a picture file.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "programs/command_line/command_line.h"
#include "programs/mendrix-picture/background.h"
#include "programs/mendrix-picture/command_support.h"
#include "programs/mendrix-picture/commands.h"
#include "programs/mendrix-picture/png_files.h"
#include "programs/mendrix-picture/quantize.h"

namespace mendrix::tool {

namespace {

Outcome<void> writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    Outcome<OutputFile> out = openOutput(path);
    if (!out) {
        return Failure{out.error()};
    }
    // No result is looked at here; a failed write has to come out in the outcome of commit.
    out->write(bytes);
    if (const Outcome<void> committed = out->commit(); !committed) {
        return cannotWrite(path, committed.error());
    }
    return {};
}

}  // namespace

// Reads, scales, quantizes and encodes wholly in memory, and opens the output only when all of
// that has succeeded, so a rejected image leaves an existing output untouched. Expects the command
// to hold two files, the input first; this is not checked here.
int fromPng(const PictureCommand& command) {
    const std::string& in = command.files[0];
    const std::string& out = command.files[1];
    if (const auto refused = refuseOutputOverInput(in, out)) {
        return *refused;
    }
    const std::optional<PicturePlace> fit = command.place;
    // Without --fit the place is taken from the output's name, not the input's, since the output
    // is the file the show would load.
    const std::optional<PicturePlace> named = fit ? fit : placeOfFile(out);
    // The size is judged by the PNG's header, before its pixels take any memory: without
    // --fit the image must fit as it is, with --fit it must be small enough to read; it is
    // then scaled down as it is read.
    const auto check = [&](std::uint32_t width, std::uint32_t height) -> std::optional<std::string> {
        // A side above INT32_MAX would turn negative as an int and could pass for small. Held at
        // the maximum, it stays far over the limits and is refused.
        const PictureSize size{static_cast<int>(std::min<std::uint32_t>(width, INT32_MAX)),
                               static_cast<int>(std::min<std::uint32_t>(height, INT32_MAX))};
        return fit ? fitLimitProblem(in, size) : misfitMessage(in, named, size);
    };
    PictureSize original{};
    // Keeps the PNG's own size for the message below and answers with the size to scale to, which
    // is the same size without --fit.
    const auto readSize = [&](PictureSize own) {
        original = own;
        return fit ? largestFit(own, *fit) : own;
    };
    const Outcome<RgbaImage> image = readPng(in, check, readSize);
    if (!image) {
        return fileProblem(image.error());
    }
    // An image that was already small enough is not scaled, and nothing is said about it.
    if (fit && original != PictureSize{image->width, image->height}) {
        std::fprintf(stderr, "mendrix-picture: %s scaled down from %s to %s to fit %s\n",
                     cli::oneLine(in).c_str(), sizeText(original).c_str(),
                     sizeText({image->width, image->height}).c_str(), placeText(*fit).c_str());
    }
    const PictureSize size{image->width, image->height};
    // The check above saw the header's size; this one judges the size that was really produced,
    // after any scaling.
    if (const auto misfit = misfitMessage(in, named, size)) {
        return fileProblem(*misfit);
    }
    // Because the misfit check passed, each place in this list fits: the named one, or those found
    // to fit. The closing line depends on that.
    const std::vector<PicturePlace> places = placesInQuestion(named, size);

    // Fitted into its place, the picture sits in its own background: that goes to entry 0,
    // the screen's colour around it, in the colour pinned there or else its own.
    QuantizeOptions options = command.quantize;
    std::string backgroundNote;
    if (fit) {
        if (std::optional<Background> background = findBackground(*image)) {
            // A colour the user pinned to entry 0 wins over the one found in the image.
            if (!options.pins[0]) {
                options.pins[0] = background->transparent ? DacColor{}
                                                          : DacColor{snapComponent(background->rgb[0]),
                                                                     snapComponent(background->rgb[1]),
                                                                     snapComponent(background->rgb[2])};
            }
            // Room for six hex digits and the closing zero.
            char rgb[8];
            std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", background->rgb[0], background->rgb[1],
                          background->rgb[2]);
            backgroundNote = std::string("its background (") +
                             (background->transparent ? "transparent" : std::string("colour ") + rgb) +
                             ") goes to entry 0, the screen's colour around the picture";
            // Moved out last, after the note has been made; the background's pixels must not be
            // used after this.
            options.background = std::move(background->pixels);
        }
    }
    const Outcome<QuantizeResult> result = quantize(*image, options);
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
    // The notes wait until the file is written, so that a failed run tells only its error.
    if (!backgroundNote.empty()) {
        std::fprintf(stderr, "mendrix-picture: %s\n", backgroundNote.c_str());
    }
    for (const std::string& note : result->notes) {
        std::fprintf(stderr, "mendrix-picture: %s\n", note.c_str());
    }
    // Hard-to-read text is only a warning here: the file is kept and the status stays normal.
    for (const std::string& warning : contrastWarnings(places, result->image)) {
        std::fprintf(stderr, "mendrix-picture: warning: %s\n", warning.c_str());
    }
    std::string where;
    for (const PicturePlace& place : places) {
        where += (where.empty() ? "" : " or ") + placeText(place);
    }
    // The result goes to stdout, while notes and warnings go to stderr, so the two can be
    // separated. L is the file's size without its header.
    std::printf("%s: %dx%d, %d colours, %zu bytes (L = %zu); fits %s\n", out.c_str(), result->image.width,
                result->image.height, result->colorsUsed, bytes->size(), bytes->size() - kPictureHeaderSize,
                where.c_str());
    return cli::kExitNormal;
}

}  // namespace mendrix::tool
