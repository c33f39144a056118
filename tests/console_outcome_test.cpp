// Misreading an Outcome is a fault in the caller: it stops the program with the reason,
// rather than handing on a value that is not there.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/outcome.h"

namespace mendrix {
namespace {

Outcome<std::unique_ptr<int>> made(bool works) {
    if (!works) {
        return Failure{"cannot make it: the shelf is empty"};
    }
    return std::make_unique<int>(7);
}

TEST(OutcomeDeathTest, ReadingWhatIsNotThereStopsWithTheReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)*made(false),
                 "the value of an operation that failed: cannot make it: the shelf is empty");
    EXPECT_DEATH((void)made(true).error(), "the reason of an operation that did not fail");
    EXPECT_DEATH((void)Outcome<void>().error(), "the reason of an operation that did not fail");
}

// A value that can only be moved comes out whole, and a failure keeps its words.
TEST(Outcome, HandsOnItsValueOrItsReason) {
    std::unique_ptr<int> value = made(true).value();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*value, 7);
    const Outcome<void> failed = Failure{"the file is locked"};
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "the file is locked");
}

}  // namespace
}  // namespace mendrix
