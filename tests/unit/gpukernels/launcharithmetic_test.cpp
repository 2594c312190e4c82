// Status codes, parameter alignment, JIT log texts and the grid arithmetic of the launch shapes.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "gpu/main/kernelcall.h"
#include "gpu/main/module.h"
#include "gpu/main/onedimensionalkernelinvocation.h"
#include "gpu/main/ptxerrorcodes.h"
#include "gpu/main/reductionkernelinvocation.h"
#include "gpu/main/twodimensionalkernelinvocation.h"
#include "hosterror.h"

using namespace Corvantis::GPU;
using namespace Corvantis::GPU::ReductionKernel;

TEST(StatusCodes, NamesMessagesAndErrors)
{
    struct Case {
        int code;
        const char* id;
        const char* message;
    };
    const Case cases[] = {
        {1010, "zephyrix:gpu:IPOWER", "POWER: Integers can only be raised to positive integral powers."},
        {1021, "zephyrix:gpu:UNKNOWN", "An unknown error occurred."},
        {999, "zephyrix:gpu:DEFAULT", "An unknown error occurred."},
        {0, "zephyrix:gpu:DEFAULT", "An unknown error occurred."},
        {1015, "zephyrix:gpu:LOGICAL", "LOGICAL: NaN's cannot be converted to logicals."},
        {1001, "zephyrix:gpu:ACOS",
         "ACOS: needs to return a complex result, but this is not supported for real input X on "
         "the GPU. Use ACOS(COMPLEX(X,0)) instead."},
        {1009, "zephyrix:gpu:POWER",
         "POWER: needs to return a complex result, but this is not supported for real input X and "
         "Y on the GPU. Use POWER(COMPLEX(X,0),COMPLEX(Y,0)) instead."},
        {1019, "zephyrix:gpu:SQRT",
         "SQRT: needs to return a complex result, but this is not supported for real input X on "
         "the GPU. Use SQRT(COMPLEX(X,0)) instead."},
        {1020, "zephyrix:gpu:DOMAIN",
         "A domain error occurred.  It is likely that a complex result is being returned for real "
         "inputs."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_HOST_ERROR(throwIfPtxError(c.code), c.id, c.message);
    }
    EXPECT_EQ(ptxErrorName(1000), "none");
    EXPECT_EQ(ptxErrorMessage(1000), "no error occurred.");
    EXPECT_NO_THROW(throwIfPtxError(kStatusSuccess));
}

TEST(KernelParameters, AlignUp)
{
    EXPECT_EQ(alignUp(0, 8), 0u);
    EXPECT_EQ(alignUp(4, 8), 8u);
    EXPECT_EQ(alignUp(8, 8), 8u);
    EXPECT_EQ(alignUp(9, 4), 12u);
    EXPECT_EQ(alignUp(13, 1), 13u);
    EXPECT_EQ(alignUp(0x80000001ull, 8), 0x80000008ull);
}

TEST(JitLog, CountsTruncationAndUntouchedSlots)
{
    char buffer[16] = "hello";
    EXPECT_EQ(jitLogText(buffer, sizeof buffer, 0), "");
    EXPECT_EQ(jitLogText(buffer, sizeof buffer, 6), "hello");
    EXPECT_EQ(jitLogText(buffer, sizeof buffer, 3), "he");
    // A filled buffer is marked; what follows the first zero byte stays out of C-string use.
    const std::string full = jitLogText(buffer, sizeof buffer, sizeof buffer);
    EXPECT_EQ(full.size(), 15u + std::string(" ... <truncated>").size());
    EXPECT_EQ(full.substr(15), " ... <truncated>");
    EXPECT_STREQ(full.c_str(), "hello");
    // A count beyond the buffer reads no further than the buffer.
    EXPECT_EQ(jitLogText(buffer, sizeof buffer, 1000), full);
}

TEST(LaunchShapes, OneDimensionalGridSides)
{
    struct Case {
        int numel;
        uint64_t side;
    };
    const Case cases[] = {{0, 0},      {1, 1},      {192, 1},         {193, 2},
                          {768, 2},    {769, 3},    {1728, 3},        {1729, 4},
                          {1000000, 73}, {2147483647, 3345}};
    for (const Case& c : cases) {
        EXPECT_EQ(oneDimensionalGridSide(c.numel), c.side) << c.numel;
        EXPECT_GE(c.side * c.side * oneDimensionalBlockSize, static_cast<uint64_t>(c.numel));
    }
}

TEST(LaunchShapes, TwoDimensionalGridSides)
{
    EXPECT_EQ(twoDimensionalGridSide(0), 0);
    EXPECT_EQ(twoDimensionalGridSide(1), 1);
    EXPECT_EQ(twoDimensionalGridSide(16), 1);
    EXPECT_EQ(twoDimensionalGridSide(17), 2);
    EXPECT_EQ(twoDimensionalGridSide(65535u * 16), 65535);
    EXPECT_EQ(twoDimensionalGridSide(65535u * 16 + 1), 65536);
    EXPECT_EQ(twoDimensionalGridSide(2147483647u), 134217728);
    // Sizes of 2^31 and more count as negative and give a side no device accepts.
    EXPECT_LT(twoDimensionalGridSide(2147483648u), 0);
}

TEST(LaunchShapes, SegmentsOfAFirstPass)
{
    struct Case {
        uint64_t numel;
        uint64_t wanted;
        uint64_t segments;
    };
    const Case cases[] = {{1, 1, 1},          {1024, 1, 1},          {1025, 1, 2},
                          {1000000, 1, 977},  {1048576, 1, 1024},    {1ull << 30, 1, 1024},
                          {1ull << 40, 1, 1024}, {1000000, 50, 50},  {1000, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(lengthAfterReduction(c.numel, c.wanted), c.segments) << c.numel << " " << c.wanted;
    }
}

TEST(LaunchShapes, SegmentedPassesOfAMillionElements)
{
    // First pass: 977 segments of 1024 elements on a 32 x 32 grid.
    EXPECT_EQ(segmentLengthFor(1000000, 977), 1024u);
    EXPECT_EQ(segmentedGridDim(977), 32u);
    // Second pass: one segment of the 977 partial results on a 1 x 1 grid.
    EXPECT_EQ(lengthAfterReduction(977, 1), 1u);
    EXPECT_EQ(segmentLengthFor(977, 1), 977u);
    EXPECT_EQ(segmentedGridDim(1), 1u);
    EXPECT_EQ(segmentLengthFor(1025, 2), 513u);
    EXPECT_EQ(segmentedGridDim(2), 2u);
    EXPECT_EQ(segmentedGridDim(1024), 32u);
    EXPECT_EQ(segmentedGridDim(1025), 33u);
}

TEST(LaunchShapes, StridedGridSides)
{
    // 1000 x 50 along dimension 2: one slab of 1000 outputs, 4 blocks, a 2 x 2 grid.
    EXPECT_EQ(stridedGridDim(50000, 1000, 50), 2u);
    // 10 x 20 x 30 along dimension 2: 30 slabs of one block each.
    EXPECT_EQ(stridedGridDim(6000, 10, 20), 6u);
    // 256 x 4 x 9 along dimension 2: 9 slabs of one block; 257 needs two blocks a slab.
    EXPECT_EQ(stridedGridDim(256 * 4 * 9, 256, 4), 3u);
    EXPECT_EQ(stridedGridDim(257 * 4 * 9, 257, 4), 5u);
}

TEST(LaunchShapes, ReductionKernelNames)
{
    struct Case {
        int op;
        const char* segmented;
        const char* strided;
    };
    const Case cases[] = {
        {0, "anysegmented256", "anystrided"},
        {1, "allsegmented256", "allstrided"},
        {2, "sumnativesegmented256", "sumnativestrided"},
        {3, "sumdoublesegmented256", "sumdoublestrided"},
        {4, "prodnativesegmented256", "prodnativestrided"},
        {5, "proddoublesegmented256", "proddoublestrided"},
        {6, "segmented256", "strided"},
        {-1, "segmented256", "strided"},
    };
    for (const Case& c : cases) {
        const ReductionOp op = static_cast<ReductionOp>(c.op);
        EXPECT_EQ(segmentedKernelName(op), c.segmented) << c.op;
        EXPECT_EQ(stridedKernelName(op), c.strided) << c.op;
    }
}
