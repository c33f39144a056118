// The random generator of the show: reseeded from a number, giving k / 2^24.
#pragma once

#include <cstdint>

namespace mendrix {

class RandomUnit {
public:
    // The same seed gives the same sequence in every run.
    void reseed(double seed);
    // k / 2^24 for k in 0 .. 2^24 - 1: never 1.
    float next();

private:
    std::uint64_t state_ = 0x6D656E6472697821ULL;
};

}  // namespace mendrix
