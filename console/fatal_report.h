// The text of the fatal error report: the message of the error (console/run_error.h) and
// the place of the failing call.
#pragma once

#include <string>
#include <string_view>

#include "console/run_error.h"
#include "console/types.h"

namespace mendrix {

// The failing call's place as two groups of four upper-case hex digits, "SSSS:OOOO":
// a 16-bit hash of the source file's name, then its line. The same call gives the same
// address in every run and every build.
std::string fatalErrorAddress(const CallSite& site);

// "<message> in module MENDRIX  at address SSSS:OOOO"
std::string fatalReportLine(RunError error, const CallSite& site);

}  // namespace mendrix
