// The random generator: k / 2^24, never 1, every digit reached, reproducible from a seed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "console/random.h"
#include "tests/console_sim_support.h"

namespace mendrix {
namespace {

std::vector<float> draws(RandomUnit& random, int count) {
    std::vector<float> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(random.next());
    }
    return values;
}

TEST(Random, DrawsAreWholeMultiplesOfTwoToTheMinus24BelowOne) {
    RandomUnit random;
    random.reseed(12345);
    for (const float r : draws(random, 100000)) {
        const double scaled = static_cast<double>(r) * 16777216.0;
        ASSERT_EQ(scaled, std::floor(scaled)) << r;
        ASSERT_GE(r, 0.0F);
        ASSERT_LT(r, 1.0F);
    }
}

TEST(Random, EveryDigitComesUpAboutEquallyOften) {
    RandomUnit random;
    random.reseed(-7.25);
    std::array<int, 10> counts{};
    constexpr int kDraws = 100000;
    for (const float r : draws(random, kDraws)) {
        const auto digit = static_cast<int>(std::floor(10 * r));
        ASSERT_GE(digit, 0);
        ASSERT_LE(digit, 9);
        ++counts[static_cast<std::size_t>(digit)];
    }
    // 10000 expected each; a fair generator strays by about 95, so 600 is far out.
    for (std::size_t d = 0; d < counts.size(); ++d) {
        EXPECT_NEAR(counts[d], kDraws / 10, 600) << "digit " << d;
    }
}

TEST(Random, TheSameSeedGivesTheSameSequence) {
    for (const double seed : {0.0, 1.0, -1.0, 3.14159, 86399.96, 1e300}) {
        SCOPED_TRACE(seed);
        RandomUnit a;
        RandomUnit b;
        draws(b, 17);  // whatever came before the seed does not matter
        a.reseed(seed);
        b.reseed(seed);
        EXPECT_EQ(draws(a, 1000), draws(b, 1000));
    }
}

TEST(Random, DifferentSeedsGiveDifferentSequences) {
    RandomUnit a;
    RandomUnit b;
    a.reseed(43200.05);
    b.reseed(43200.1);  // the next tick's time of day
    EXPECT_NE(draws(a, 20), draws(b, 20));
}

// The first draws of a few seeds, as k of k / 2^24, worked out once: a changed generator
// changes the show's arrangements, and every run of the show with them.
TEST(Random, TheFirstDrawsOfAFewSeedsAreFixed) {
    struct Case {
        double seed;
        std::array<std::uint32_t, 4> k;
    };
    for (const Case& c : {Case{0.0, {14819496, 7239838, 443485, 16288696}},
                          Case{1.0, {8968131, 10496733, 15679544, 11769880}},
                          Case{-7.25, {16112704, 10340541, 14378156, 14065099}},
                          // Times of day as the show reads them: 43200.05 and 86399.96 as floats.
                          Case{43200.05078125, {12802176, 6357008, 221065, 13443198}},
                          Case{86399.9609375, {15582329, 10985371, 8371332, 826968}}}) {
        SCOPED_TRACE(c.seed);
        RandomUnit random;
        random.reseed(c.seed);
        for (const std::uint32_t k : c.k) {
            EXPECT_EQ(random.next(), static_cast<float>(k) / 16777216.0F);
        }
    }
}

TEST(Random, TheConsolesGeneratorFollowsItsSeed) {
    testing::SimConsole sim;
    sim.console.reseedRandom(99.5);
    std::vector<float> first;
    for (int i = 0; i < 50; ++i) {
        first.push_back(sim.console.randomUnit());
    }
    sim.console.reseedRandom(99.5);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(sim.console.randomUnit(), first[static_cast<std::size_t>(i)]) << i;
    }
    RandomUnit same;
    same.reseed(99.5);
    EXPECT_EQ(draws(same, 50), first);
}

}  // namespace
}  // namespace mendrix
