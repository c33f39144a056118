// from-png: decoded, scaled down with --fit, checked against its place, quantized to 16
// colours and written as a picture file.
#include <cstdio>

#include "programs/command_line/command_line.h"
#include "programs/mendrix-picture/command_support.h"
#include "programs/mendrix-picture/commands.h"
#include "programs/mendrix-picture/png_files.h"
#include "programs/mendrix-picture/quantize.h"
#include "programs/mendrix-picture/scale.h"

namespace mendrix::tool {

namespace {

Outcome<void> writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    Outcome<OutputFile> out = openOutput(path);
    if (!out) {
        return Failure{out.error()};
    }
    out->write(bytes);
    if (const Outcome<void> committed = out->commit(); !committed) {
        return cannotWrite(path, committed.error());
    }
    return {};
}

}  // namespace

int fromPng(const PictureCommand& command) {
    const std::string& in = command.files[0];
    const std::string& out = command.files[1];
    if (const auto refused = refuseOutputOverInput(in, out)) {
        return *refused;
    }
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

}  // namespace mendrix::tool
