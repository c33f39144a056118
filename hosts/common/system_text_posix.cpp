// File names and console text on a POSIX system: a name is its bytes, as given.
#include <string>

#include "hosts/common/system_text.h"

namespace mendrix {

std::filesystem::path pathFromUtf8(std::string_view name) {
    return std::string(name);
}

std::string utf8Of(const std::filesystem::path& path) {
    return path.string();
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

void useUtf8Console() {}

}  // namespace mendrix
