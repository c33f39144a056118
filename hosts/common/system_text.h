// File names and console text as the programs hold them: UTF-8, on every system. Windows
// keeps names as UTF-16 and gives the programs their arguments in the local code page;
// these are the only places that cross between the two (system_text_windows.cpp), while
// on a POSIX system a name's bytes are its UTF-8 (system_text_posix.cpp).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mendrix {

// The path a UTF-8 name stands for. (A path made from a plain std::string would read the
// bytes in the system's narrow encoding, one character each on Windows.)
std::filesystem::path pathFromUtf8(std::string_view name);

// A path as UTF-8, for messages and comparisons. A name Windows holds that is no text (a
// lone surrogate) has U+FFFD in that place.
std::string utf8Of(const std::filesystem::path& path);

// std::fopen for a path, with the system's wide names on Windows.
std::FILE* openFile(const std::filesystem::path& path, const char* mode);

// The program's arguments after its name, in UTF-8: on Windows read from the wide command
// line, whatever the code page.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// Text the program writes to a console (UTF-8) shows as written: on Windows standard
// output and error, where they are a console, go to it as UTF-16 through a relay that ends
// at exit; elsewhere nothing. Redirected output is the bytes as written.
void useUtf8Console();

}  // namespace mendrix
