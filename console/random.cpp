#include "console/random.h"

#include <bit>

namespace mendrix {
namespace {

// SplitMix64: a small generator whose every output bit depends on all of the state.
std::uint64_t splitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

void RandomUnit::reseed(double seed) {
    // 0.0 and -0.0 are the same seed.
    state_ = seed == 0 ? 0 : std::bit_cast<std::uint64_t>(seed);
}

float RandomUnit::next() {
    const auto k = static_cast<std::uint32_t>(splitMix(state_) >> 40);  // 24 bits
    return static_cast<float>(k) / 16777216.0F;
}

}  // namespace mendrix
