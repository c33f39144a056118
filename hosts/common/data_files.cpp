#include "hosts/common/data_files.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include "hosts/common/system_text.h"

namespace mendrix {
namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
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
        const std::string entry = utf8Of(it->path().filename());
        if (equalIgnoringCase(entry, name) && (!best || entry < *best)) {
            best = entry;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return dir / pathFromUtf8(*best);
}

FileOpen openIn(const std::filesystem::path& base, const std::filesystem::path& name) {
    const std::filesystem::path full = name.is_absolute() ? name : base / name;
    FileOpen exact = openForReading(full);
    if (exact.error != FileError::NotFound) {
        return exact;
    }
    std::error_code ec;
    std::filesystem::path dir = full.parent_path();
    if (dir.empty()) {
        dir = ".";
    }
    if (!std::filesystem::is_directory(dir, ec)) {
        return {nullptr, FileError::PathNotFound};
    }
    if (auto match = caseInsensitiveMatch(dir, utf8Of(full.filename()))) {
        return openForReading(*match);
    }
    return exact;
}

}  // namespace

DataFiles::DataFiles(std::vector<std::filesystem::path> searchDirs) : dirs_(std::move(searchDirs)) {
    if (dirs_.empty()) {
        dirs_.emplace_back(".");
    }
}

FileOpen DataFiles::open(std::string_view name) const {
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return {nullptr, FileError::NotFound};
    }
    const std::filesystem::path path = pathFromUtf8(name);
    FileOpen first = openIn(dirs_.front(), path);
    if ((first.error != FileError::NotFound && first.error != FileError::PathNotFound) ||
        path.is_absolute()) {
        return first;
    }
    for (std::size_t i = 1; i < dirs_.size(); ++i) {
        FileOpen other = openIn(dirs_[i], path);
        if (other.error != FileError::NotFound && other.error != FileError::PathNotFound) {
            return other;
        }
    }
    return first;
}

std::vector<std::string> DataFiles::foldersSearched() const {
    std::vector<std::string> folders;
    std::vector<std::filesystem::path> told;
    for (const std::filesystem::path& dir : dirs_) {
        std::error_code ec;
        std::filesystem::path shown = std::filesystem::absolute(dir, ec).lexically_normal();
        if (ec) {
            shown = dir;
        } else if (!shown.has_filename() && shown.has_relative_path()) {
            shown = shown.parent_path();  // "/home/u/." is told as "/home/u"
        }
        if (std::find(told.begin(), told.end(), shown) != told.end()) {
            continue;  // the same folder reached twice, say the current one and the program's
        }
        folders.push_back(utf8Of(shown) + (dir == "." ? " (the current directory)" : ""));
        told.push_back(shown);
    }
    return folders;
}

std::optional<std::string> DataFiles::notFoundHint(std::string_view name, FileError error) const {
    if (error != FileError::NotFound && error != FileError::PathNotFound) {
        return std::nullopt;
    }
    const std::filesystem::path path = pathFromUtf8(name);
    if (path.is_absolute()) {
        return "the file " + utf8Of(path) + " is not there";
    }
    std::string line = "the file " + utf8Of(path) + " is in none of these folders (letter case aside):";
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
          return std::pair{*searched.notFoundHint(name, FileError::NotFound), searched.foldersSearched()};
      }) {}

DataFileLookup::DataFileLookup(std::string program, DataFiles files, Hint hint)
    : program_(std::move(program)),
      files_(std::move(files)),
      explain_([hint = std::move(hint)](const DataFiles& /*searched*/, std::string_view name) {
          return std::pair{hint(name), std::vector<std::string>{}};
      }) {}

FileOpen DataFileLookup::open(std::string_view name, const Tell& tellUser) {
    FileOpen opened = files_.open(name);
    if (opened.error == FileError::NotFound || opened.error == FileError::PathNotFound) {
        auto [line, folders] = explain_(files_, name);
        tellUser(program_ + ": " + line);
        missing_ = MissingFile{std::string(name), std::move(folders)};
    }
    return opened;
}

}  // namespace mendrix
