// to-png: a picture file decoded as the show loads it and written as a PNG image.
#include <cstdio>
#include <string>
#include <utility>

#include "programs/command_line/command_line.h"
#include "programs/mendrix-picture/command_support.h"
#include "programs/mendrix-picture/commands.h"
#include "programs/mendrix-picture/png_files.h"

namespace mendrix::tool {

int toPng(const PictureCommand& command) {
    const std::string& in = command.files[0];
    const std::string& out = command.files[1];
    if (const auto refused = refuseOutputOverInput(in, out)) {
        return *refused;
    }
    const Outcome<FileStart> file = readPictureFile(in);
    if (!file) {
        return fileProblem(file.error());
    }
    const DecodedPicture decoded =
        decodePictureFile(file->bytes, {.fileLength = file->length, .bufferBefore = {}});
    // A damaged file is one fault, told in one line however many things are wrong with
    // it: as the reason when nothing of an image is left to write, else as a warning.
    std::string problems;
    for (const std::string& warning : decoded.warnings) {
        problems += (problems.empty() ? "" : "; ") + warning;
    }
    if (decoded.image.width < 1 || decoded.image.height < 1) {
        return fileProblem(in + ": no image to write as a PNG: " +
                           (problems.empty() ? std::string("the picture has no pixels") : problems));
    }
    if (!problems.empty()) {
        std::fprintf(stderr, "mendrix-picture: %s: %s\n", cli::oneLine(in).c_str(),
                     cli::oneLine(problems).c_str());
    }
    Outcome<OutputFile> output = openOutput(out);
    if (!output) {
        return fileProblem(output.error());
    }
    if (const Outcome<void> written = writePalettePng(std::move(*output), decoded.image); !written) {
        return fileProblem(written.error());
    }
    return cli::kExitNormal;
}

}  // namespace mendrix::tool
