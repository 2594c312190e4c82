#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "platform_fixture.h"

class MemoryEntries : public EmulatedPlatform {
protected:
    void SetUp() override
    {
        EmulatedPlatform::SetUp();
        openRuntimeContext();
        ASSERT_EQ(cuMemAlloc(&a, 1000), CUDA_SUCCESS);
        ASSERT_EQ(cuMemAlloc(&b, 1024), CUDA_SUCCESS);
        ASSERT_EQ(b, a + 2048) << "b follows a's block and its guard";
    }

    std::vector<uint8_t> download(CUdeviceptr p, unsigned int n)
    {
        std::vector<uint8_t> v(n);
        EXPECT_EQ(cuMemcpyDtoH(v.data(), p, n), CUDA_SUCCESS);
        return v;
    }

    CUdeviceptr a = 0;  // 1000 bytes
    CUdeviceptr b = 0;  // 1024 bytes right after a's granules and guard
};

TEST_F(MemoryEntries, CopiesRoundTrip)
{
    std::vector<uint8_t> data(1000);
    std::iota(data.begin(), data.end(), uint8_t(3));
    ASSERT_EQ(cuMemcpyHtoD(a, data.data(), 1000), CUDA_SUCCESS);
    ASSERT_EQ(cuMemcpyDtoD(b + 24, a, 1000), CUDA_SUCCESS);
    std::vector<uint8_t> back = download(b + 24, 1000);
    EXPECT_EQ(back, data);
    // Overlapping device-to-device copy behaves as a move.
    ASSERT_EQ(cuMemcpyDtoD(a + 1, a, 999), CUDA_SUCCESS);
    back = download(a, 1000);
    EXPECT_EQ(back[0], data[0]);
    EXPECT_TRUE(std::equal(data.begin(), data.end() - 1, back.begin() + 1));
}

TEST_F(MemoryEntries, RangesThatLeaveAnAllocationAreRefused)
{
    std::vector<uint8_t> host(4096, 0x5a);
    struct Case {
        const char* what;
        CUdeviceptr address;
        unsigned int bytes;
    };
    const Case cases[] = {
        {"one byte past the end", a + 1, 1000},
        {"into the padding of a", a + 999, 2},
        {"spanning two allocations", a + 512, unsigned(b - a) - 512 + 16},
        {"before the first allocation", a - 256, 16},
        {"address 0", 0, 4},
        {"far outside the device", 0xfffff000u, 16},
        {"count wrapping 32 bits", b + 16, 0xfffffff8u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cuMemcpyHtoD(c.address, host.data(), c.bytes), CUDA_ERROR_INVALID_VALUE) << c.what;
        EXPECT_EQ(cuMemcpyDtoH(host.data(), c.address, c.bytes), CUDA_ERROR_INVALID_VALUE) << c.what;
        EXPECT_EQ(cuMemcpyDtoD(c.address, b, std::min(c.bytes, 1024u)), CUDA_ERROR_INVALID_VALUE) << c.what;
        EXPECT_EQ(cuMemsetD8(c.address, 1, c.bytes), CUDA_ERROR_INVALID_VALUE) << c.what;
    }
    EXPECT_EQ(cuMemcpyDtoD(a, b, 1001), CUDA_ERROR_INVALID_VALUE);
    EXPECT_EQ(cuMemcpyHtoD(a, nullptr, 4), CUDA_ERROR_INVALID_VALUE);
    EXPECT_EQ(cuMemcpyHtoD(a, nullptr, 0), CUDA_SUCCESS) << "zero bytes need nothing";

    // A freed allocation is no longer addressable.
    ASSERT_EQ(cuMemFree(b), CUDA_SUCCESS);
    EXPECT_EQ(cuMemcpyHtoD(b, host.data(), 4), CUDA_ERROR_INVALID_VALUE);
}

TEST_F(MemoryEntries, FillsWriteTheirPatternAndCheckAlignment)
{
    ASSERT_EQ(cuMemsetD8(a, 0x11, 1000), CUDA_SUCCESS);
    ASSERT_EQ(cuMemsetD32(a, 0xDEADBEEFu, 249), CUDA_SUCCESS);  // 996 bytes
    ASSERT_EQ(cuMemsetD16(a + 100, 0xA1B2, 3), CUDA_SUCCESS);
    std::vector<uint8_t> v = download(a, 1000);
    const uint8_t word[4] = {0xEF, 0xBE, 0xAD, 0xDE};
    EXPECT_EQ(std::memcmp(v.data(), word, 4), 0);
    EXPECT_EQ(std::memcmp(v.data() + 992, word, 4), 0);
    EXPECT_EQ(v[996], 0x11) << "bytes after the last full word keep their value";
    EXPECT_EQ(v[100], 0xB2);
    EXPECT_EQ(v[101], 0xA1);
    EXPECT_EQ(v[105], 0xA1);
    EXPECT_EQ(v[106], 0xAD);

    EXPECT_EQ(cuMemsetD32(a + 2, 0, 1), CUDA_ERROR_INVALID_VALUE) << "unaligned word fill";
    EXPECT_EQ(cuMemsetD16(a + 1, 0, 1), CUDA_ERROR_INVALID_VALUE) << "unaligned half-word fill";
    EXPECT_EQ(cuMemsetD32(a, 0, 251), CUDA_ERROR_INVALID_VALUE) << "1004 bytes leave the allocation";
    EXPECT_EQ(cuMemsetD32(0, 0xDEADBEEFu, 0), CUDA_SUCCESS) << "an empty fill at address 0";
}

TEST_F(MemoryEntries, TwoDimensionalFillAndCopy)
{
    // A 4-row image of 3 words per row at a pitch of 16 bytes inside b.
    ASSERT_EQ(cuMemsetD8(b, 0, 1024), CUDA_SUCCESS);
    ASSERT_EQ(cuMemsetD2D32(b, 16, 7u, 3, 4), CUDA_SUCCESS);
    std::vector<uint8_t> v = download(b, 64);
    for (int row = 0; row < 4; ++row) {
        uint32_t w[4];
        std::memcpy(w, v.data() + row * 16, 16);
        EXPECT_EQ(w[0], 7u);
        EXPECT_EQ(w[2], 7u);
        EXPECT_EQ(w[3], 0u) << "the pitch gap is untouched";
    }
    EXPECT_EQ(cuMemsetD2D32(b, 8, 7u, 3, 4), CUDA_ERROR_INVALID_VALUE) << "row wider than pitch";
    EXPECT_EQ(cuMemsetD2D8(b, 512, 1, 10, 3), CUDA_ERROR_INVALID_VALUE) << "third row leaves b";

    // Copy the 3x4 words out into a dense host buffer.
    uint32_t dense[12] = {};
    CUDA_MEMCPY2D c = {};
    c.srcMemoryType = CU_MEMORYTYPE_DEVICE;
    c.srcDevice = b;
    c.srcPitch = 16;
    c.dstMemoryType = CU_MEMORYTYPE_HOST;
    c.dstHost = dense;
    c.dstPitch = 12;
    c.WidthInBytes = 12;
    c.Height = 4;
    ASSERT_EQ(cuMemcpy2D(&c), CUDA_SUCCESS);
    for (uint32_t x : dense)
        EXPECT_EQ(x, 7u);
    c.srcY = 62;  // rows 62..65 at pitch 16 end beyond b's 1024 bytes
    EXPECT_EQ(cuMemcpy2D(&c), CUDA_ERROR_INVALID_VALUE);
    c.srcY = 0;
    c.srcMemoryType = CU_MEMORYTYPE_ARRAY;
    EXPECT_EQ(cuMemcpy2D(&c), CUDA_ERROR_INVALID_VALUE) << "arrays do not exist here";
}

TEST_F(MemoryEntries, NeedAContextAndInitialization)
{
    CUcontext ctx = nullptr;
    ASSERT_EQ(cuCtxPopCurrent(&ctx), CUDA_SUCCESS);
    CUdeviceptr p = 0;
    unsigned int f = 0, t = 0;
    EXPECT_EQ(cuMemAlloc(&p, 4), CUDA_ERROR_INVALID_CONTEXT);
    EXPECT_EQ(cuMemGetInfo(&f, &t), CUDA_ERROR_INVALID_CONTEXT);
    EXPECT_EQ(cuMemcpyHtoD(a, &f, 4), CUDA_ERROR_INVALID_CONTEXT);
    ASSERT_EQ(cuCtxPushCurrent(ctx), CUDA_SUCCESS);
    EXPECT_EQ(cuMemcpyHtoD(a, &f, 4), CUDA_SUCCESS);

    configure(nullptr);
    EXPECT_EQ(cuMemAlloc(&p, 4), CUDA_ERROR_NOT_INITIALIZED);
}
