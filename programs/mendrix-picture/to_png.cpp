// to-png: a picture file decoded as the show loads it and written as a PNG image.
#include <cstdio>

#include "programs/command_line/command_line.h"
#include "programs/mendrix-picture/command_support.h"
#include "programs/mendrix-picture/commands.h"
#include "programs/mendrix-picture/png_files.h"

namespace mendrix::tool {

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

}  // namespace mendrix::tool
