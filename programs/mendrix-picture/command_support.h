// What the commands of mendrix-picture share: how a problem with a file is told, how a
// picture file is read, and how a picture's fit to the show's places is put in words.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/outcome.h"
#include "hosts/common/output_file.h"
#include "picture/picture_codec.h"
#include "programs/mendrix-picture/fit.h"
#include "programs/mendrix-picture/input_files.h"

namespace mendrix::tool {

inline constexpr std::string_view kProgram = "mendrix-picture";
// A file with problems, or one that could not be read, converted or written.
inline constexpr int kExitProblems = 1;
// The most of a picture file the loader reads, and one byte more to see that more follows.
inline constexpr std::size_t kPictureReadLimit = kPictureHeaderSize + kPictureDataCapacity + 1;

// A file that could not be read, converted or written, or that does not fit its place.
// One plain line: a line break in a file name is shown as \n. Returns kExitProblems.
int fileProblem(std::string_view problem);

// An output that is the input under any name would be destroyed by writing it: told as a
// mistake of the command line, before anything is read or written. The status to exit
// with, or nothing when the two are different files.
std::optional<int> refuseOutputOverInput(const std::string& in, const std::string& out);

// The output opened for writing (OutputFile: a failed write leaves what was there), or
// why not, naming the file.
Outcome<OutputFile> openOutput(const std::string& path);
// A failed write of `path`, for its reason as OutputFile gives it.
Failure cannotWrite(const std::string& path, const std::string& reason);

// The start of a picture file read for to-png or info, as much as the loader reads; a PNG
// given in its place is named as such.
Outcome<FileStart> readPictureFile(const std::string& path);

std::string sizeText(PictureSize size);
// "the title at (160, 100)"
std::string placeText(const PicturePlace& place);

// The places a picture is checked for: the one named, or else every place it fits, or
// else, when it fits none, all of them.
std::vector<PicturePlace> placesInQuestion(std::optional<PicturePlace> named, PictureSize size);

// What keeps a picture of `size` from its places, one line each, with the size that would
// fit; empty when it fits one of them.
std::vector<std::string> placementWarnings(const std::vector<PicturePlace>& places, PictureSize size);

// Where the text beside the picture is hard to read on what stands behind it, one line
// per place.
std::vector<std::string> contrastWarnings(const std::vector<PicturePlace>& places,
                                          const IndexedImage& picture);

// That a picture of `size` fits none of the places in question, in one short line that
// says what to do first (the --fit that scales it down); nothing when it fits.
std::optional<std::string> misfitMessage(const std::string& file, std::optional<PicturePlace> named,
                                         PictureSize size);

}  // namespace mendrix::tool
