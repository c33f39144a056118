/*
 * Builds the report line from the error's message and an address computed from the call site
 * alone, keeping no state between calls.
 */
#include "console/fatal_report.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace mendrix {

std::string fatalErrorAddress(const CallSite& site) {
    std::string_view file = site.file != nullptr ? site.file : "";
    if (auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) {
        file.remove_prefix(slash + 1);  // the build directory must not change the address
    }
    std::uint32_t hash = 2166136261U;  // FNV-1a
    for (char ch : file) {
        // Without the cast, a negative char would sign-extend and flip the hash's upper bits.
        hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619U;
    }
    // Folds both halves together: 0x12345678 gives 0x1234 ^ 0x5678 = 0x444C.
    const unsigned segment = (hash ^ (hash >> 16)) & 0xFFFFU;
    // Nine characters plus the terminating null; the masks hold each group to four digits.
    std::array<char, 10> text{};
    std::snprintf(text.data(), text.size(), "%04X:%04X", segment, site.line & 0xFFFFU);
    return text.data();
}

std::string fatalReportLine(RunError error, const CallSite& site) {
    std::string line(runErrorMessage(error));
    line += " in ";
    line += "module ";
    line += "MENDRIX ";
    line += " at address ";
    line += fatalErrorAddress(site);
    return line;
}

}  // namespace mendrix
