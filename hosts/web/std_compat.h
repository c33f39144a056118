// Included first in every file of the web build: Debian's Emscripten ships a C++ library
// that predates std::bit_cast, which the compiler itself offers as a builtin.
#pragma once

#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
