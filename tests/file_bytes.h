// A file's whole contents, as the tests read outputs, traces and logs.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace mendrix {

// Every byte of the file, unchanged; empty when it cannot be read.
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace mendrix
