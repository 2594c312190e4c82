#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "device_allocator.h"
#include "platform_fixture.h"

using cudaemu::DeviceAllocator;

TEST(DeviceAllocator, BlocksAreAlignedDisjointAndNeverAtZero)
{
    DeviceAllocator a(256, 64 * 1024);
    std::vector<std::pair<uint64_t, uint64_t>> blocks;
    for (uint64_t size : {1u, 255u, 256u, 257u, 1000u, 3u}) {
        uint64_t p = a.allocate(size, 1);
        ASSERT_NE(p, 0u);
        EXPECT_EQ(p % 256, 0u);
        for (auto [q, qs] : blocks)
            EXPECT_TRUE(p + size <= q || q + qs <= p) << p << " overlaps " << q;
        blocks.emplace_back(p, size);
    }
    // 1, 255, 256 take one granule each, 257 and 1000 take 2 and 4, 3 takes 1.
    EXPECT_EQ(a.freeBytes(), 64u * 1024 - 10 * 256);
    EXPECT_EQ(a.find(blocks[3].first + 256)->begin, blocks[3].first);
    EXPECT_EQ(a.find(blocks[3].first + 257), nullptr) << "the padding is not part of the allocation";
    EXPECT_EQ(a.allocate(0, 1), 0u);
}

TEST(DeviceAllocator, FreedBlocksAreReusedAndCoalesced)
{
    DeviceAllocator a(256, 4096);
    uint64_t p1 = a.allocate(1024, 1), p2 = a.allocate(1024, 1), p3 = a.allocate(1024, 1),
             p4 = a.allocate(1024, 1);
    ASSERT_NE(p4, 0u);
    EXPECT_EQ(a.allocate(1, 1), 0u) << "exhausted";
    EXPECT_EQ(a.freeBytes(), 0u);

    ASSERT_TRUE(a.release(p2));
    EXPECT_FALSE(a.release(p2)) << "double release";
    EXPECT_FALSE(a.release(p1 + 256)) << "not the start of a block";
    EXPECT_EQ(a.allocate(1024, 1), p2) << "the freed block is reused";

    // Free the middle two, then the outer ones: neighbours merge into one block of everything.
    ASSERT_TRUE(a.release(p2));
    ASSERT_TRUE(a.release(p3));
    EXPECT_EQ(a.freeBlockCount(), 1u);
    EXPECT_EQ(a.allocate(2048, 1), p2) << "two adjacent free blocks merged";
    ASSERT_TRUE(a.release(p2));
    ASSERT_TRUE(a.release(p4));
    ASSERT_TRUE(a.release(p1));
    EXPECT_EQ(a.freeBlockCount(), 1u);
    EXPECT_EQ(a.freeBytes(), 4096u);
    EXPECT_EQ(a.allocate(4096, 1), p1);
}

TEST(DeviceAllocator, RandomOrderReleaseRestoresOneBlock)
{
    DeviceAllocator a(256, 1 << 20);
    std::mt19937 rng(7);
    std::vector<uint64_t> live;
    for (int round = 0; round < 2000; ++round) {
        if (live.empty() || rng() % 3 != 0) {
            uint64_t p = a.allocate(1 + rng() % 3000, 1);
            if (p != 0)
                live.push_back(p);
        } else {
            size_t i = rng() % live.size();
            ASSERT_TRUE(a.release(live[i]));
            live.erase(live.begin() + long(i));
        }
    }
    for (uint64_t p : live)
        ASSERT_TRUE(a.release(p));
    EXPECT_EQ(a.freeBytes(), uint64_t(1) << 20);
    EXPECT_EQ(a.freeBlockCount(), 1u);
}

TEST(DeviceAllocator, GuardsFollowAllocationsAndCostNoMemory)
{
    // 4 KiB of memory in an 8 KiB range: each block is followed by a guard of its own size.
    DeviceAllocator a(256, 4096, 8192);
    uint64_t p1 = a.allocate(1000, 1), p2 = a.allocate(256, 1);
    ASSERT_NE(p1, 0u);
    ASSERT_NE(p2, 0u);
    EXPECT_EQ(p2, p1 + 2048) << "1024 bytes of block, 1024 of guard";
    EXPECT_EQ(a.find(p1 + 1024), nullptr);
    EXPECT_EQ(a.find(p1 + 2047), nullptr);
    EXPECT_EQ(a.freeBytes(), 4096u - 1024 - 256);

    // The memory, not the range, limits what can be had.
    uint64_t p3 = a.allocate(2816, 1);
    ASSERT_NE(p3, 0u);
    EXPECT_EQ(a.freeBytes(), 0u);
    EXPECT_EQ(a.allocate(1, 1), 0u);
    ASSERT_TRUE(a.release(p1));
    ASSERT_TRUE(a.release(p2));
    ASSERT_TRUE(a.release(p3));
    EXPECT_EQ(a.freeBytes(), 4096u);
    EXPECT_EQ(a.freeBlockCount(), 1u);
    EXPECT_NE(a.allocate(4096, 1), 0u);
}

class DeviceMemoryAllocation : public EmulatedPlatform {};

TEST_F(DeviceMemoryAllocation, HundredThousandAllocationsLeaveFreeMemoryUnchanged)
{
    openRuntimeContext();
    unsigned int free0 = 0, total = 0;
    ASSERT_EQ(cuMemGetInfo(&free0, &total), CUDA_SUCCESS);
    EXPECT_EQ(total, 1u << 30);
    EXPECT_EQ(free0, total);

    std::vector<CUdeviceptr> ptrs(100000);
    for (size_t i = 0; i < ptrs.size(); ++i)
        ASSERT_EQ(cuMemAlloc(&ptrs[i], unsigned(1 + i % 700)), CUDA_SUCCESS);
    unsigned int freeMid = 0;
    ASSERT_EQ(cuMemGetInfo(&freeMid, &total), CUDA_SUCCESS);
    EXPECT_LT(freeMid, free0);
    // Release every other one first, then the rest, so that blocks coalesce from both sides.
    for (size_t i = 0; i < ptrs.size(); i += 2)
        ASSERT_EQ(cuMemFree(ptrs[i]), CUDA_SUCCESS);
    for (size_t i = 1; i < ptrs.size(); i += 2)
        ASSERT_EQ(cuMemFree(ptrs[i]), CUDA_SUCCESS);
    unsigned int free1 = 0;
    ASSERT_EQ(cuMemGetInfo(&free1, &total), CUDA_SUCCESS);
    EXPECT_EQ(free1, free0);
    CUdeviceptr all = 0;
    EXPECT_EQ(cuMemAlloc(&all, total), CUDA_SUCCESS) << "the whole memory is one block again";
}

TEST_F(DeviceMemoryAllocation, ExhaustionAndSizeChecks)
{
    configure("mem=4K");
    openRuntimeContext();
    CUdeviceptr a = 0, b = 0, c = 0;
    ASSERT_EQ(cuMemAlloc(&a, 3000), CUDA_SUCCESS);
    unsigned int free = 0, total = 0;
    ASSERT_EQ(cuMemGetInfo(&free, &total), CUDA_SUCCESS);
    EXPECT_EQ(free, 4096u - 3072u);
    EXPECT_EQ(cuMemAlloc(&b, 1025), CUDA_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(cuMemAlloc(&b, 1024), CUDA_SUCCESS);
    EXPECT_EQ(cuMemAlloc(&c, 1), CUDA_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(cuMemAlloc(&c, 0), CUDA_ERROR_INVALID_VALUE);
    EXPECT_EQ(cuMemAlloc(nullptr, 16), CUDA_ERROR_INVALID_VALUE);
    EXPECT_EQ(cuMemFree(b), CUDA_SUCCESS);
    EXPECT_EQ(cuMemFree(b), CUDA_ERROR_INVALID_VALUE) << "double free";
    EXPECT_EQ(cuMemFree(a + 4), CUDA_ERROR_INVALID_VALUE) << "not an allocation start";
    EXPECT_EQ(cuMemFree(0), CUDA_SUCCESS) << "freeing 0 does nothing";

    CUdeviceptr base = 0;
    unsigned int size = 0;
    ASSERT_EQ(cuMemGetAddressRange(&base, &size, a + 2999), CUDA_SUCCESS);
    EXPECT_EQ(base, a);
    EXPECT_EQ(size, 3000u);
    EXPECT_EQ(cuMemGetAddressRange(&base, &size, a + 3000), CUDA_ERROR_INVALID_VALUE);
}
