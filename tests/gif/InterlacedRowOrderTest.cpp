/*
 * Checks gif::interlacedRow, which maps a position in the stored sequence to a row of the image.
 * Its whole output for a height is compared with orders written out by hand and with the passes
 * generated by passOrder, so a skipped, repeated or misplaced row shows up. The largest height is
 * probed only at its two ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InterlacedRowOrder.hpp"

namespace {

std::vector<std::int32_t> rowOrder(std::int32_t height) {
    std::vector<std::int32_t> order;
    for (std::int32_t y = 0; y < height; ++y) order.push_back(gif::interlacedRow(y, height));
    return order;
}

// The four passes as the GIF format describes them: start row and step.
std::vector<std::int32_t> passOrder(std::int32_t height) {
    constexpr std::int32_t kStarts[] = {0, 4, 2, 1};
    constexpr std::int32_t kSteps[] = {8, 8, 4, 2};
    std::vector<std::int32_t> order;
    for (int pass = 0; pass < 4; ++pass) {
        // A pass that starts beyond the height adds nothing: height 3 gives 0, nothing from row 4,
        // then 2, then 1.
        for (std::int32_t row = kStarts[pass]; row < height; row += kSteps[pass]) {
            order.push_back(row);
        }
    }
    return order;
}

struct SmallHeight {
    std::int32_t height;
    std::vector<std::int32_t> order;
};

class InterlacedRowOrderSmall : public ::testing::TestWithParam<SmallHeight> {};

TEST_P(InterlacedRowOrderSmall, MatchesTheKnownOrder) {
    EXPECT_EQ(rowOrder(GetParam().height), GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(Heights, InterlacedRowOrderSmall,
                         ::testing::Values(SmallHeight{1, {0}}, SmallHeight{2, {0, 1}},
                                           SmallHeight{3, {0, 2, 1}},
                                           SmallHeight{5, {0, 4, 2, 1, 3}},
                                           SmallHeight{8, {0, 4, 2, 6, 1, 3, 5, 7}}),
                         [](const ::testing::TestParamInfo<SmallHeight>& info) {
                             return "Height" + std::to_string(info.param.height);
                         });

TEST(InterlacedRowOrder, FollowsTheFourPassesForEveryHeightUpTo300) {
    // Height 0 compares two empty lists.
    for (std::int32_t height = 0; height <= 300; ++height) {
        ASSERT_EQ(rowOrder(height), passOrder(height)) << "height " << height;
    }
}

TEST(InterlacedRowOrder, LastRowOfTheLargestGifImageIsInRange) {
    constexpr std::int32_t kHeight = 0xFFFF;
    // The last pass holds the odd rows. Rows run from 0 to 65534, so the final odd one is 65533,
    // while 65534 was already stored in the third pass.
    EXPECT_EQ(gif::interlacedRow(kHeight - 1, kHeight), kHeight - 2);
    EXPECT_EQ(gif::interlacedRow(0, kHeight), 0);
}

}  // namespace
