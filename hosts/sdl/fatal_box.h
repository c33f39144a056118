// The reason for a fatal error in a message box, for a user who started the program from a
// desktop menu and so reads no standard error. It comes when the program ends after its
// report, by itself or by the report's key (the window, and the report on it, are gone by
// then); not when the user or the system asked the program to end at once, and not when
// standard error is a terminal, where the same lines stand already.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hosts/common/data_files.h"

namespace mendrix {

inline constexpr const char* kFatalBoxTitle = "Mendrix stopped";

// What the box says: the report's line, why (a file missing, or one found and damaged),
// and what to do, in lines short enough for a box on a small screen (the box does not
// wrap them).
std::string fatalBoxText(std::string_view report, const std::optional<MissingFile>& missing,
                         const std::optional<DamagedFile>& damaged = std::nullopt);

// Whether this run's fatal error wants the box: standard error is not a terminal.
bool fatalBoxWanted();

// Shows the box and returns when the user has closed it; false when none could be shown.
bool showFatalBox(const std::string& text);

}  // namespace mendrix
