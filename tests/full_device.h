// A device on which every write fails with "No space left on device", for the tests of a
// write that fails: /dev/full when it is that device, else one of its own made in a folder
// of the test's (root may make device nodes). A machine can lack both: /dev/full gone or
// replaced, and no right to make a device; the test then skips with the reason.
#pragma once

#include <filesystem>
#include <string>

namespace mendrix {

struct FullDevice {
    std::filesystem::path path;  // empty when there is none
    std::string missing;         // why there is none
};

// /dev/full, or a full device made in `dir` when /dev/full is not one.
FullDevice fullDevice(const std::filesystem::path& dir);

}  // namespace mendrix
