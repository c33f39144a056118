// The text of the fatal error report: the message of an error number and the place of
// the failing call.
#pragma once

#include <string>
#include <string_view>

#include "console/types.h"

namespace mendrix {

// The message of an error number, or "Unprintable error" for a number without one.
std::string_view fatalErrorMessage(int code);

// The failing call's place as two groups of four upper-case hex digits, "SSSS:OOOO":
// a 16-bit hash of the source file's name, then its line. The same call gives the same
// address in every run and every build.
std::string fatalErrorAddress(const CallSite& site);

// "<message> in module MENDRIX  at address SSSS:OOOO"
std::string fatalReportLine(int code, const CallSite& site);

}  // namespace mendrix
