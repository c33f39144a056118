/*
 * Turns the results of file access and of the fit checks into the lines and exit statuses the
 * commands give. Failures to open or write get the file's name put before the reason, so that a
 * command can hand them straight to fileProblem. For the fit, placesInQuestion chooses the places
 * first, and the same list then goes to placementWarnings and contrastWarnings; misfitMessage
 * takes the first two steps itself and sums them up in one line. Nothing is kept between calls.
 */
#include "programs/mendrix-picture/command_support.h"

#include <cstdio>

#include "programs/command_line/command_line.h"
#include "programs/mendrix-picture/png_files.h"

namespace mendrix::tool {

int fileProblem(std::string_view problem) {
    const std::string line = cli::oneLine(problem);
    std::fprintf(stderr, "mendrix-picture: %s\n", line.c_str());
    return kExitProblems;
}

std::optional<int> refuseOutputOverInput(const std::string& in, const std::string& out) {
    if (!sameOutputFile(in, out)) {
        return std::nullopt;
    }
    // Told through the command line's own error, not fileProblem, so the status is the one
    // commandLineError gives and not kExitProblems.
    return cli::commandLineError(kProgram, in + " and " + out +
                                               " are the same file: writing it would destroy the input; "
                                               "name another file to write");
}

Failure cannotWrite(const std::string& path, const std::string& reason) {
    return {outputName(path) + ": cannot write: " + reason};
}

Outcome<OutputFile> openOutput(const std::string& path) {
    Outcome<OutputFile> out = OutputFile::open(path);
    if (!out) {
        return cannotWrite(path, out.error());
    }
    return out;
}

Outcome<FileStart> readPictureFile(const std::string& path) {
    Outcome<FileStart> file = readFileStart(path, kPictureReadLimit);
    // The bytes may be looked at only once the read is known to have succeeded, hence the order of
    // the two tests.
    if (file && looksLikePng(file->bytes)) {
        return Failure{path + ": a PNG file, not a picture file (from-png makes a picture file of it)"};
    }
    return file;
}

std::string sizeText(PictureSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string placeText(const PicturePlace& place) {
    return "the " + std::string(place.role) + " at (" + std::to_string(place.x) + ", " +
           std::to_string(place.y) + ")";
}

std::vector<PicturePlace> placesInQuestion(std::optional<PicturePlace> named, PictureSize size) {
    if (named) {
        // A named place is returned even when the picture does not fit it, so that the caller can
        // say why.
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

std::vector<std::string> placementWarnings(const std::vector<PicturePlace>& places, PictureSize size) {
    std::vector<std::string> lines;
    for (const PicturePlace& place : places) {
        const auto problems = fitProblems(size, place);
        if (problems.empty()) {
            // One place that fits is enough: the lines gathered for earlier places are dropped
            // with it. A caller can therefore take an empty result to mean "fits somewhere".
            return {};
        }
        const std::string as = "as " + placeText(place) + ": ";
        for (const FitProblem& problem : problems) {
            lines.push_back(as + problem.text);
        }
        const PictureSize fit = largestFit(size, place);
        // largestFit gives 0x0 when no size fits, as for a picture without pixels; then there is
        // no size to suggest.
        if (fit.width > 0) {
            lines.push_back(as + "at this shape, " + sizeText(fit) + " would fit; from-png --fit " +
                            std::string(place.role) + " scales a PNG down to that");
        }
    }
    return lines;
}

std::vector<std::string> contrastWarnings(const std::vector<PicturePlace>& places,
                                          const IndexedImage& picture) {
    std::vector<std::string> lines;
    for (const PicturePlace& place : places) {
        // Unlike placementWarnings, a place that reads well does not clear the warnings of the
        // others.
        if (auto problem = contrastProblem(picture, place)) {
            lines.push_back("as " + placeText(place) + ": " + *problem);
        }
    }
    return lines;
}

std::optional<std::string> misfitMessage(const std::string& file, std::optional<PicturePlace> named,
                                         PictureSize size) {
    const std::vector<PicturePlace> places = placesInQuestion(named, size);
    if (placementWarnings(places, size).empty()) {
        return std::nullopt;
    }
    // What to do first, in one short line: the --fit for each place, with the size it gives.
    std::string roles;
    std::string fits;
    for (const PicturePlace& place : places) {
        const std::string role(place.role);
        // With two places this grows to "the title and the farewell", and fits to "--fit title (to
        // ...) or --fit farewell (to ...)".
        roles += (roles.empty() ? "the " : " and the ") + role;
        const PictureSize fit = largestFit(size, place);
        fits += (fits.empty() ? "--fit " : " or --fit ") + role +
                (fit.width > 0 ? " (to " + sizeText(fit) + ")" : "");
    }
    return file + " is " + sizeText(size) + ", too large for " + roles + ": add " + fits +
           " to scale it down; 'mendrix-picture --help' tells the limits";
}

}  // namespace mendrix::tool
