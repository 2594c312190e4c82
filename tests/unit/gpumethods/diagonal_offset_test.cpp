// The K of tril and triu narrowed to the kernels' 32-bit offset without changing the part kept.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "bi/triupperlowermethods.h"

namespace {

using Corvantis::GPU::gpumethod::clampDiagonalOffset;

TEST(ClampDiagonalOffset, KeepsOffsetsWithinTheMatrix)
{
    EXPECT_EQ(clampDiagonalOffset(0, 3, 5), 0);
    EXPECT_EQ(clampDiagonalOffset(-2, 3, 5), -2);
    EXPECT_EQ(clampDiagonalOffset(5, 3, 5), 5);
    EXPECT_EQ(clampDiagonalOffset(-5, 3, 5), -5);
}

TEST(ClampDiagonalOffset, LimitsFarOffsetsToTheLargerSize)
{
    const int64_t big = int64_t{1} << 32;
    EXPECT_EQ(clampDiagonalOffset(big, 3, 5), 5);
    EXPECT_EQ(clampDiagonalOffset(-big, 3, 5), -5);
    EXPECT_EQ(clampDiagonalOffset(std::numeric_limits<int64_t>::max(), 0, 0), 0);
    EXPECT_EQ(clampDiagonalOffset(std::numeric_limits<int64_t>::min(), 7, 2), -7);
    const uint64_t huge = uint64_t{1} << 40;
    EXPECT_EQ(clampDiagonalOffset(big * 4, 1, huge), std::numeric_limits<int>::max());
}

}  // namespace
