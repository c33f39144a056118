#include "console/fatal_report.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace mendrix {

std::string_view fatalErrorMessage(int code) {
    static constexpr std::array<std::pair<int, std::string_view>, 11> kMessages = {{
        {5, "Illegal function call"},
        {6, "Overflow"},
        {53, "File not found"},
        {54, "Bad file mode"},
        {57, "Device I/O error"},
        {68, "Device unavailable"},
        {70, "Permission denied"},
        {71, "Disk not ready"},
        {72, "Disk-media error"},
        {75, "Path/File access error"},
        {76, "Path not found"},
    }};
    for (const auto& [number, message] : kMessages) {
        if (number == code) {
            return message;
        }
    }
    return "Unprintable error";
}

std::string fatalErrorAddress(const CallSite& site) {
    std::string_view file = site.file != nullptr ? site.file : "";
    if (auto slash = file.find_last_of("/\\"); slash != std::string_view::npos) {
        file.remove_prefix(slash + 1);  // the build directory must not change the address
    }
    std::uint32_t hash = 2166136261U;  // FNV-1a
    for (char ch : file) {
        hash = (hash ^ static_cast<unsigned char>(ch)) * 16777619U;
    }
    const unsigned segment = (hash ^ (hash >> 16)) & 0xFFFFU;
    std::array<char, 10> text{};
    std::snprintf(text.data(), text.size(), "%04X:%04X", segment, site.line & 0xFFFFU);
    return text.data();
}

std::string fatalReportLine(int code, const CallSite& site) {
    std::string line(fatalErrorMessage(code));
    line += " in ";
    line += "module ";
    line += "MENDRIX ";
    line += " at address ";
    line += fatalErrorAddress(site);
    return line;
}

}  // namespace mendrix
