// Row interchanges of an LU factorization turned into the permutation row P, A(P, :) = L U.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "bi/linearsolvemethods.h"
#include "qx.h"

namespace {

using Corvantis::GPU::gpumethod::pivotsToPermutation;

std::vector<double> permutation(const std::vector<int64_t>& pivots, int64_t m)
{
    qxArray* p = pivotsToPermutation(pivots.data(), static_cast<int64_t>(pivots.size()), m);
    EXPECT_EQ(qxGetM(p), 1u);
    EXPECT_EQ(qxGetN(p), static_cast<size_t>(m));
    std::vector<double> rows(qxGetPr(p), qxGetPr(p) + m);
    qxDestroyArray(p);
    return rows;
}

TEST(PivotsToPermutation, AppliesInterchangesInOrder)
{
    struct Case {
        std::vector<int64_t> pivots;
        int64_t m;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {{3, 3, 3}, 3, {3, 1, 2}},
        {{1, 2, 3}, 3, {1, 2, 3}},
        {{2, 2}, 2, {2, 1}},
        // Fewer interchanges than rows (a wide matrix has min(m, n) of them).
        {{4, 4}, 5, {4, 1, 3, 2, 5}},
        {{}, 3, {1, 2, 3}},
        {{}, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(permutation(c.pivots, c.m), c.expected);
    }
}

TEST(PivotsToPermutation, IgnoresRowsOutsideTheMatrix)
{
    EXPECT_EQ(permutation({0, 7, -1}, 3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(permutation({2, 9}, 2), (std::vector<double>{2, 1}));
}

}  // namespace
