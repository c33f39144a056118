// A fuzz input as a command line: the arguments are the pieces between NUL bytes, as
// they reach main() (where no argument can hold a NUL).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace mendrix::fuzz {

inline std::vector<std::string_view> argumentsOf(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> args;
    std::size_t from = 0;
    while (from < input.size()) {
        const std::size_t end = std::min(input.find('\0', from), input.size());
        args.push_back(input.substr(from, end - from));
        from = end + 1;
    }
    return args;
}

// Ends the run as a finding when `holds` is false: what a parser returned breaks its promise.
inline void require(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

}  // namespace mendrix::fuzz
