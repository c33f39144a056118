/*
 * Finds data files by name in an ordered list of folders and words what the user is told when none
 * has them. DataFiles tries a folder with the exact name, then without regard to letter case, and
 * moves to the next folder only while the answer is "not there". DataFileLookup keeps the outcome
 * of an open: where the file was found, or which folders were searched in vain. A later fatal
 * cause is matched against that found file, so the open has to come first.
 */
#include "hosts/common/data_files.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

namespace mendrix {
namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many bytes of b as a has. Only A to
    // Z are folded; other bytes must match exactly.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               const auto lower = [](unsigned char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
               };
               return lower(x) == lower(y);
           });
}

// The entry of `dir` that matches `name` without regard to case, if any.
std::optional<std::filesystem::path> caseInsensitiveMatch(const std::filesystem::path& dir,
                                                          const std::string& name) {
    std::error_code ec;
    std::optional<std::string> best;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // Several entries may differ only in case. The smallest in byte order wins, "PIC.BSV"
        // before "pic.bsv", so the choice does not depend on the order the directory lists them
        // in.
        if (equalIgnoringCase(entry, name) && (!best || entry < *best)) {
            best = entry;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return dir / *best;
}

// Opens `name` in `base`; `where` becomes the path it was found at.
FileOpen openIn(const std::filesystem::path& base, const std::filesystem::path& name,
                std::filesystem::path& where) {
    const std::filesystem::path full = name.is_absolute() ? name : base / name;
    where = full;
    FileOpen exact = openForReading(full);
    // Success and errors such as a locked file end here; only a missing name is worth a search by
    // case.
    if (exact.error != FileError::NotFound) {
        return exact;
    }
    std::error_code ec;
    std::filesystem::path dir = full.parent_path();
    // A bare name under an empty base has no parent path, and is_directory is false for an empty
    // path.
    if (dir.empty()) {
        dir = ".";
    }
    if (!std::filesystem::is_directory(dir, ec)) {
        return {nullptr, FileError::PathNotFound};
    }
    if (auto match = caseInsensitiveMatch(dir, full.filename().string())) {
        where = *match;
        return openForReading(*match);
    }
    return exact;
}

bool notThere(FileError error) {
    return error == FileError::NotFound || error == FileError::PathNotFound;
}

// A folder as the user is told it: absolute, without a trailing "/.".
std::filesystem::path shownFolder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::path shown = std::filesystem::absolute(dir, ec).lexically_normal();
    if (ec) {
        return dir;
    }
    // Normalizing "/home/u/." leaves "/home/u/", which has no filename. The root has none either,
    // but no relative path, so it stays "/".
    if (!shown.has_filename() && shown.has_relative_path()) {
        shown = shown.parent_path();  // "/home/u/." is told as "/home/u"
    }
    return shown;
}

}  // namespace

DataFiles::DataFiles(std::vector<std::filesystem::path> searchDirs) : dirs_(std::move(searchDirs)) {
    // open() takes dirs_.front() unchecked, so the list must never be empty.
    if (dirs_.empty()) {
        dirs_.emplace_back(".");
    }
}

FileOpen DataFiles::open(std::string_view name, FoundFile* found) const {
    // An empty name would join to the folder itself, and a NUL would cut the name short in a
    // system call.
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return {nullptr, FileError::NotFound};
    }
    const std::filesystem::path path{std::string(name)};
    const auto tellFound = [&](const std::filesystem::path& where, std::size_t dir) {
        if (found != nullptr) {
            const std::filesystem::path folder = shownFolder(where.parent_path());
            // A file reached through a subfolder of "." gets no label, as its folder is then not
            // the current directory itself.
            const bool current = dirs_[dir] == "." && folder == shownFolder(dirs_[dir]);
            *found = FoundFile{std::string(name), (folder / where.filename()).string(),
                               folder.string() + (current ? " (the current directory)" : "")};
        }
    };
    std::filesystem::path where;
    FileOpen first = openIn(dirs_.front(), path, where);
    // An absolute path ignores the base folder, so the remaining folders would only repeat the
    // same attempt.
    if (!notThere(first.error) || path.is_absolute()) {
        if (!notThere(first.error)) {
            tellFound(where, 0);
        }
        return first;
    }
    for (std::size_t i = 1; i < dirs_.size(); ++i) {
        FileOpen other = openIn(dirs_[i], path, where);
        // A file that exists here but cannot be opened also ends the search, and its error is
        // returned.
        if (!notThere(other.error)) {
            tellFound(where, i);
            return other;
        }
    }
    // When every folder fails, the first one's error stands, whether the later ones lacked the
    // file or the folder itself.
    return first;
}

std::vector<std::string> DataFiles::foldersSearched() const {
    std::vector<std::string> folders;
    std::vector<std::filesystem::path> told;
    for (const std::filesystem::path& dir : dirs_) {
        const std::filesystem::path shown = shownFolder(dir);
        if (std::find(told.begin(), told.end(), shown) != told.end()) {
            continue;  // the same folder reached twice, say the current one and the program's
        }
        folders.push_back(shown.string() + (dir == "." ? " (the current directory)" : ""));
        told.push_back(shown);
    }
    return folders;
}

std::optional<std::string> DataFiles::notFoundHint(std::string_view name, FileError error) const {
    if (!notThere(error)) {
        return std::nullopt;
    }
    const std::filesystem::path path{std::string(name)};
    if (path.is_absolute()) {
        return "the file " + path.string() + " is not there";
    }
    std::string line = "the file " + path.string() + " is in none of these folders (letter case aside):";
    const char* separator = " ";
    for (const std::string& folder : foldersSearched()) {
        line += separator + folder;
        separator = ", ";
    }
    return line;
}

DataFileLookup::DataFileLookup(std::string program, DataFiles files)
    : program_(std::move(program)),
      files_(std::move(files)),
      explain_([](const DataFiles& searched, std::string_view name) {
          // The dereference relies on notFoundHint giving a line whenever the error is NotFound.
          return std::pair{*searched.notFoundHint(name, FileError::NotFound), searched.foldersSearched()};
      }) {}

DataFileLookup::DataFileLookup(std::string program, DataFiles files, Hint hint)
    : program_(std::move(program)),
      files_(std::move(files)),
      explain_([hint = std::move(hint)](const DataFiles& /*searched*/, std::string_view name) {
          // A caller's own hint replaces the whole explanation, so no searched folders are
          // recorded with it.
          return std::pair{hint(name), std::vector<std::string>{}};
      }) {}

FileOpen DataFileLookup::open(std::string_view name, const Tell& tellUser) {
    FoundFile found;
    FileOpen opened = files_.open(name, &found);
    // A file that is there but failed to open is recorded as found too.
    if (!notThere(opened.error)) {
        found_ = std::move(found);
    } else {
        auto [line, folders] = explain_(files_, name);
        tellUser(program_ + ": " + line);
        missing_ = MissingFile{std::string(name), std::move(folders)};
    }
    return opened;
}

std::optional<DamagedFile> DataFileLookup::damaged(const FatalCause& cause) const {
    // The names are compared as they were asked for, not as spelled on disk, so a match by letter
    // case still pairs with its cause.
    if (!found_ || cause.problem.empty() || found_->name != cause.fileName) {
        return std::nullopt;
    }
    return DamagedFile{*found_, std::string(cause.problem)};
}

std::string damagedFileLine(const DamagedFile& damaged) {
    return "the file " + damaged.file.name + " found in " + damaged.file.folder +
           " cannot be shown: " + damaged.problem + "; 'mendrix-picture info " + damaged.file.path +
           "' tells what is amiss with it";
}

}  // namespace mendrix
