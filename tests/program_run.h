// Running one of the programs to its end as a user would from a shell, and reading what it
// said on standard output and standard error and how it exited.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mendrix {

struct ProgramRun {
    int status = -1;  // the exit status; -1 when it did not exit by itself in time
    std::string out;
    std::string err;
};

// Runs argv[0] with its arguments in `dir`, standard input from /dev/null, with the
// environment variables named in `unset` taken away. A program still running after 60 s
// is killed.
ProgramRun runProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                      const std::vector<std::string>& unset = {});

// The lines of a text, without their line breaks.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace mendrix
