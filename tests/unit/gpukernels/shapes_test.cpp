// The four launch shapes on the emulated device, with fixture kernels that record where the
// threads land and sum double data in the reductions' parameter orders.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "devicetest.h"
#include "gpu/main/kernelidentifier.h"
#include "gpu/main/onedimensionalkernelinvocation.h"
#include "gpu/main/ptxerrorcodes.h"
#include "gpu/main/reductionkernelinvocation.h"
#include "gpu/main/twodimensionalkernelinvocation.h"
#include "hosterror.h"

using namespace Corvantis::GPU;
using namespace Corvantis::GPU::ReductionKernel;
using namespace gpukernelstest;

namespace {

const uint32_t untouched = 0xA5A5A5A5u;

Registry::KernelIdentifier id(const char* text)
{
    return Registry::KernelIdentifier(text);
}

// Small integers, so every sum is exact in any order.
std::vector<double> sampleData(size_t n)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<double>((i * 7919) % 1000);
    }
    return v;
}

}  // namespace

TEST(OneDimensionalShape, GridCoversTheElementsAndNComesLast)
{
    struct Case {
        int numel;
        uint32_t side;
    };
    const Case cases[] = {{1, 1}, {193, 2}, {769, 3}, {1000000, 73}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numel);
        // One spare element after the data shows that no thread writes past N.
        const auto out = uploadU32(std::vector<uint32_t>(c.numel + 1, untouched));
        const auto info = uploadU32({untouched, untouched, untouched, untouched});
        OneDimensionalKernelInvocation invocation(id("record1d,double"), c.numel, currentDevice());
        invocation.getCall().addDevPtr(out);
        invocation.getCall().addDevPtr(info);
        EXPECT_EQ(invocation.run(), kStatusSuccess);
        EXPECT_EQ(download<uint32_t>(info),
                  (std::vector<uint32_t>{c.side, c.side, 192, static_cast<uint32_t>(c.numel)}));
        const std::vector<uint32_t> values = download<uint32_t>(out);
        size_t wrong = 0;
        for (int i = 0; i < c.numel; ++i) {
            wrong += values[i] != static_cast<uint32_t>(i);
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(values[c.numel], untouched);
    }
}

TEST(OneDimensionalShape, NoElementsLaunchNothingButNeedTheKernel)
{
    const auto info = uploadU32({untouched, untouched, untouched, untouched});
    OneDimensionalKernelInvocation invocation(id("record1d,double"), 0, currentDevice());
    invocation.getCall().addDevPtr(info);
    invocation.getCall().addDevPtr(info);
    EXPECT_EQ(invocation.run(), kStatusSuccess);
    EXPECT_EQ(download<uint32_t>(info), std::vector<uint32_t>(4, untouched));

    EXPECT_HOST_ERROR(OneDimensionalKernelInvocation(id("record1d,float"), 0, currentDevice()),
                      "zephyrix:gpu:NoKernel",
                      "Internal error: no kernel was found for identifier \"record1d,float\".");
}

TEST(TwoDimensionalShape, RowsAlongXColumnsAlongY)
{
    struct Case {
        uint32_t rows, cols, gridX, gridY;
    };
    const Case cases[] = {{17, 1, 2, 1}, {16, 16, 1, 1}, {40, 33, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols);
        const auto out = uploadU32(std::vector<uint32_t>(c.rows * c.cols + 1, untouched));
        const auto info = uploadU32({untouched, untouched, untouched, untouched});
        TwoDimensionalKernelInvocation invocation(id("record2d,double"), c.rows, c.cols,
                                                  currentDevice());
        invocation.addPointer(out->ptr());
        invocation.addPointer(info->ptr());
        EXPECT_EQ(invocation.run(), kStatusSuccess);
        EXPECT_EQ(download<uint32_t>(info), (std::vector<uint32_t>{c.gridX, c.gridY, 16, 16}));
        const std::vector<uint32_t> values = download<uint32_t>(out);
        size_t wrong = 0;
        for (uint32_t col = 0; col < c.cols; ++col) {
            for (uint32_t row = 0; row < c.rows; ++row) {
                wrong += values[col * c.rows + row] != row * 1000 + col;
            }
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(values[c.rows * c.cols], untouched);
    }
}

TEST(TwoDimensionalShape, EmptyMatrixLaunchesNothing)
{
    const auto info = uploadU32({untouched, untouched, untouched, untouched});
    for (const auto& size : {std::pair<uint32_t, uint32_t>{0, 5}, {5, 0}}) {
        TwoDimensionalKernelInvocation invocation(id("record2d,double"), size.first, size.second,
                                                  currentDevice());
        invocation.addPointer(info->ptr());
        invocation.addPointer(info->ptr());
        EXPECT_EQ(invocation.run(), kStatusSuccess);
    }
    EXPECT_EQ(download<uint32_t>(info), std::vector<uint32_t>(4, untouched));
}

TEST(TwoDimensionalShape, MatrixBeyondTheGridLimitIsRefused)
{
    // The device's grid is at most 65535 blocks a side: 16 x 65535 rows or columns fit.
    const char* message = "The matrix is too large for this operation.";
    const uint32_t limit = 16 * 65535;
    EXPECT_HOST_ERROR(TwoDimensionalKernelInvocation(id("record2d,double"), limit + 1, 1,
                                                     currentDevice()),
                      "zephyrix:gpu:BadGridSize", message);
    EXPECT_HOST_ERROR(TwoDimensionalKernelInvocation(id("record2d,double"), 1, limit + 1,
                                                     currentDevice()),
                      "zephyrix:gpu:BadGridSize", message);
    EXPECT_HOST_ERROR(TwoDimensionalKernelInvocation(id("record2d,double"), 2147483648u, 1,
                                                     currentDevice()),
                      "zephyrix:gpu:BadGridSize", message);
    TwoDimensionalKernelInvocation fits(id("record2d,double"), limit, limit, currentDevice());
    EXPECT_EQ(fits.getGridX(), 65535);
}

TEST(SegmentedReduction, TwoPassesOverAMillionElements)
{
    const auto device = currentDevice();
    const size_t numel = 1000000;
    const std::vector<double> data = sampleData(numel);
    const auto in = uploadDoubles(data);

    const uint64_t segments = lengthAfterReduction(numel, 1);
    const auto partial = uploadDoubles(std::vector<double>(segments, -1));
    const auto first = makeSegmentedReduction(REDUCTION_SUMDOUBLE, qxDOUBLE_CLASS, qxREAL, numel,
                                              segments, device);
    EXPECT_EQ(first->getSegmentLength(), 1024u);
    EXPECT_EQ(first->getGridX(), 32u);
    first->setPointers(in->ptr(), partial->ptr());
    first->run();
    const std::vector<double> sums = download<double>(partial);
    ASSERT_EQ(sums.size(), 977u);
    double total = 0;
    size_t wrong = 0;
    for (size_t s = 0; s < segments; ++s) {
        double expected = 0;
        for (size_t i = s * 1024; i < std::min(numel, (s + 1) * 1024); ++i) {
            expected += data[i];
        }
        wrong += sums[s] != expected;
        total += expected;
    }
    EXPECT_EQ(wrong, 0u);

    const auto result = uploadDoubles({-1});
    const auto second = makeSegmentedReduction(REDUCTION_SUMDOUBLE, qxDOUBLE_CLASS, qxREAL,
                                               segments, lengthAfterReduction(segments, 1), device);
    EXPECT_EQ(second->getSegmentLength(), 977u);
    EXPECT_EQ(second->getGridX(), 1u);
    second->setPointers(partial->ptr(), result->ptr());
    second->run();
    EXPECT_EQ(download<double>(result)[0], total);
}

TEST(SegmentedReduction, ShorterLastSegment)
{
    const std::vector<double> data = sampleData(1025);
    const auto in = uploadDoubles(data);
    const auto out = uploadDoubles({-1, -1});
    const auto pass = makeSegmentedReduction(REDUCTION_SUMDOUBLE, qxDOUBLE_CLASS, qxREAL, 1025,
                                             lengthAfterReduction(1025, 1), currentDevice());
    pass->setPointers(in->ptr(), out->ptr());
    pass->run();
    double head = 0;
    for (size_t i = 0; i < 513; ++i) {
        head += data[i];
    }
    double tail = 0;
    for (size_t i = 513; i < 1025; ++i) {
        tail += data[i];
    }
    EXPECT_EQ(download<double>(out), (std::vector<double>{head, tail}));
}

TEST(SegmentedReduction, BadStatusRaises)
{
    const auto in = uploadDoubles({1, 2});
    const auto out = uploadDoubles({0});
    const auto pass =
        makeSegmentedReduction(REDUCTION_ANY, qxDOUBLE_CLASS, qxREAL, 2, 1, currentDevice());
    pass->setPointers(in->ptr(), out->ptr());
    EXPECT_HOST_ERROR(pass->run(), "zephyrix:gpu:DOMAIN",
                      "A domain error occurred.  It is likely that a complex result is being "
                      "returned for real inputs.");
}

TEST(StridedReduction, AlongTheSecondDimension)
{
    struct Case {
        uint64_t rows, steps, slabs, side;
    };
    // 1000 x 50 (one slab, 4 blocks on a 2 x 2 grid) and 10 x 20 x 30 (30 slabs).
    const Case cases[] = {{1000, 50, 1, 2}, {10, 20, 30, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        const uint64_t numel = c.rows * c.steps * c.slabs;
        const std::vector<double> data = sampleData(numel);
        const auto in = uploadDoubles(data);
        const auto out = uploadDoubles(std::vector<double>(c.rows * c.slabs, -1));
        const auto reduction = makeStridedReduction(REDUCTION_SUMDOUBLE, qxDOUBLE_CLASS, qxREAL,
                                                    numel, c.rows, c.steps, currentDevice());
        EXPECT_EQ(reduction->getGridX(), c.side);
        reduction->setPointers(in->ptr(), out->ptr());
        reduction->run();
        const std::vector<double> sums = download<double>(out);
        size_t wrong = 0;
        for (uint64_t o = 0; o < c.slabs; ++o) {
            for (uint64_t r = 0; r < c.rows; ++r) {
                double expected = 0;
                for (uint64_t k = 0; k < c.steps; ++k) {
                    expected += data[o * c.rows * c.steps + k * c.rows + r];
                }
                wrong += sums[o * c.rows + r] != expected;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}
