// Reading the tool's input files: only regular files, and of a picture file no more than
// the loader would read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/outcome.h"

namespace mendrix::tool {

// The names are UTF-8, as typed.

// Fails with one line when `name` cannot be read as a file: it does not exist, or it is a
// folder, a device, a pipe or a socket, named as such.
Outcome<void> checkInputFile(const std::string& name);

// The first bytes of a regular file, at most `maxBytes` of them, and its whole length.
struct FileStart {
    std::vector<std::uint8_t> bytes;
    std::size_t length = 0;
};
Outcome<FileStart> readFileStart(const std::string& name, std::size_t maxBytes);

}  // namespace mendrix::tool
