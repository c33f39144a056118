// Finding and opening the program's data files (on a POSIX system or Windows; the system's
// part is in system_files_posix.cpp or system_files_windows.cpp). A name is looked up
// in each search directory in turn: the exact name first, else a name that differs only
// in letter case (the first of them in byte order, so the choice is the same every run).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/host.h"

namespace mendrix {

// A data file that was found: the name it was asked by, the path it was found at and the
// folder that holds it, as the user is told them (absolute; the current directory marked).
struct FoundFile {
    std::string name;
    std::string path;
    std::string folder;
};

class DataFiles {
public:
    // The directories to search, in order; the first one is where "not found" is told.
    explicit DataFiles(std::vector<std::filesystem::path> searchDirs);

    // `found`, when given, tells where a file that is there was found, whether or not it
    // could then be opened.
    FileOpen open(std::string_view name, FoundFile* found = nullptr) const;

    // When `error`, from open(name), says the file is in none of the search directories:
    // one line for the user naming the file and every directory it was looked for in, in
    // order. Nothing for any other outcome, which the error itself explains.
    std::optional<std::string> notFoundHint(std::string_view name, FileError error) const;

    // The search directories as the user is told them: absolute, each once, in order, the
    // current one marked "(the current directory)".
    std::vector<std::string> foldersSearched() const;

private:
    std::vector<std::filesystem::path> dirs_;
};

// A data file that was looked for and not found: its name, and the folders looked in.
struct MissingFile {
    std::string name;
    std::vector<std::string> folders;
};

// A data file that was found and could not be used, and what is wrong with it.
struct DamagedFile {
    FoundFile file;
    std::string problem;
};

// One line for the user (after "<program>: ") naming a damaged file, where it was found,
// what is wrong with it, and how to learn more.
std::string damagedFileLine(const DamagedFile& damaged);

// How a host opens the data files the console asks for: a file that is in none of the
// folders is told to the user at once, in one line that begins with the program's name,
// and kept for a host that tells it again once the show is over (a message box, the page).
class DataFileLookup {
public:
    // What a file not found is told as, after "<program>: ".
    using Hint = std::function<std::string(std::string_view name)>;
    using Tell = std::function<void(std::string_view line)>;

    // A file not found is told with every folder it was looked for in
    // (DataFiles::notFoundHint), and kept with them.
    DataFileLookup(std::string program, DataFiles files);
    // A file not found is told in the host's own words, and kept without folders. (The
    // folders' listing is then not linked in, which the page's module is the smaller for.)
    DataFileLookup(std::string program, DataFiles files, Hint hint);

    FileOpen open(std::string_view name, const Tell& tellUser);

    // The last file not found, if any.
    const std::optional<MissingFile>& lastMissing() const { return missing_; }

    // The file a fatal error's cause names, when it is the last file found and the cause
    // says what is wrong with it.
    std::optional<DamagedFile> damaged(const FatalCause& cause) const;

private:
    // The line for a file not found, and the folders to keep with it.
    using Explain = std::function<std::pair<std::string, std::vector<std::string>>(const DataFiles& files,
                                                                                   std::string_view name)>;

    std::string program_;
    DataFiles files_;
    Explain explain_;
    std::optional<MissingFile> missing_;
    std::optional<FoundFile> found_;
};

// The current directory, then the installed data directory, then the directory of the
// running program and the share/mendrix beside its bin/: an installed or packaged program,
// or one started from its build tree, finds its pictures from anywhere, while a picture
// in the current directory always wins. On Windows: the current folder, then the
// program's own (where the zip puts the pictures).
std::vector<std::filesystem::path> defaultDataDirs();

// Opens one path for reading, mapping the system's errors; a directory, device or pipe
// is refused (it is no picture, and reading a pipe could hang the show).
FileOpen openForReading(const std::filesystem::path& path);

}  // namespace mendrix
