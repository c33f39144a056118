// info: a picture file described, checked against its place, and a farewell described as
// it loads after the title.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hosts/common/data_files.h"
#include "programs/command_line/command_line.h"
#include "programs/mendrix-picture/command_support.h"
#include "programs/mendrix-picture/commands.h"

namespace mendrix::tool {

namespace {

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
    FoundFile found;
    const FileOpen opened = DataFiles(defaultDataDirs()).open(kTitlePlace.fileName, &found);
    if (!opened.file) {
        return std::optional<TitleBefore>();
    }
    TitleBefore title{std::vector<std::uint8_t>(kPictureReadLimit),
                      found.path + " (the " + std::string(kTitlePlace.fileName) + " the show finds)"};
    std::size_t got = 0;
    for (FileRead read{1, FileError::None};
         read.count > 0 && read.error == FileError::None && got < title.bytes.size();) {
        read = opened.file->read(std::span(title.bytes).subspan(got));
        got += read.count;
    }
    title.bytes.resize(got);
    return std::optional<TitleBefore>(std::move(title));
}

}  // namespace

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
    const auto contrast = contrastWarnings(places, decoded.image);
    warnings.insert(warnings.end(), contrast.begin(), contrast.end());
    std::fputs(describePictureFile(file->bytes, warnings, context).c_str(), stdout);

    std::string checked;
    for (const PicturePlace& place : places) {
        char ratio[16];
        std::snprintf(ratio, sizeof ratio, "%.1f:1", hardestToRead(decoded.image, place).ratio);
        checked += (checked.empty() ? "" : "; ") + placeText(place) + ", text contrast " + ratio;
    }
    std::printf("checked as      %s (%s)\n", checked.c_str(),
                as ? "--as" : (named ? "by its file name" : "its file name is neither picture's"));
    if (!loadedAfter.empty()) {
        std::printf("loaded after    %s\n", loadedAfter.c_str());
    }
    return decoded.warnings.empty() && warnings.empty() ? cli::kExitNormal : kExitProblems;
}

}  // namespace mendrix::tool
