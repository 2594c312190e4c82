// Atomics from many blocks running at once; every expected value below is independent of the
// order in which the threads reach memory.
#include "corpus_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace {

using corpus::CorpusModule;
using corpus::HostDeviceMemory;

class Atomics : public ::testing::Test {
protected:
    static constexpr int n = 20037;
    static constexpr uint32_t threads = 256;

    void SetUp() override
    {
        std::mt19937 rng(17);
        in.resize(n);
        for (int& v : in) v = int(rng() % 201) - 100;
    }

    corpus::Dim3 grid() const { return corpus::blocksFor(n, threads); }

    HostDeviceMemory mem;
    std::vector<int> in;
};

TEST_F(Atomics, HistogramInGlobalAndSharedMemory)
{
    const int bins = 37;
    std::vector<int> values(100000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = int((i * 2654435761u) >> 7) & 0xffff;
    CorpusModule m("atomics.ptx", mem);
    uint64_t din = mem.upload(values);
    uint64_t global = mem.filled<uint32_t>(bins, 0), viaShared = mem.filled<uint32_t>(bins, 0);
    m.run("histogram", {64, 1, 1}, {threads, 1, 1}, bins * 4, din, int(values.size()), global, viaShared, bins);
    std::vector<uint32_t> want(bins, 0);
    for (int v : values) ++want[v % bins];
    EXPECT_EQ(mem.download<uint32_t>(global, bins), want);
    EXPECT_EQ(mem.download<uint32_t>(viaShared, bins), want);
}

TEST_F(Atomics, SumsOfEveryType)
{
    CorpusModule m("atomics.ptx", mem);
    uint64_t din = mem.upload(in);
    uint64_t isum = mem.filled<int>(1, 0), usum = mem.filled<uint64_t>(1, 7);
    uint64_t fsum = mem.filled<float>(1, 0.0f), dsum = mem.filled<double>(1, 0.0), cas = mem.filled<double>(1, 1.0);
    m.run("atomic_sums", grid(), {threads, 1, 1}, 0, din, n, isum, usum, fsum, dsum, cas);
    long long s = std::accumulate(in.begin(), in.end(), 0LL);
    uint64_t u = 7;
    for (int v : in) u += uint64_t(v + 1000) << 20;
    EXPECT_EQ(mem.read<int>(isum), s);
    EXPECT_EQ(mem.read<uint64_t>(usum), u);
    EXPECT_EQ(mem.read<float>(fsum), float(s * 0.5));
    EXPECT_EQ(mem.read<double>(dsum), s * 0.25);
    EXPECT_EQ(mem.read<double>(cas), 1.0 + s * 0.125);
}

TEST_F(Atomics, MinimumAndMaximum)
{
    in[12345] = -2147483647;  // the far ends, so signed and unsigned orders differ
    in[54] = 2147483600;
    CorpusModule m("atomics.ptx", mem);
    uint64_t din = mem.upload(in);
    uint64_t mm = mem.upload(std::vector<int>{INT32_MAX, INT32_MIN});
    uint64_t umm = mem.upload(std::vector<uint32_t>{UINT32_MAX, 0});
    uint64_t lmm = mem.upload(std::vector<int64_t>{INT64_MAX, INT64_MIN});
    uint64_t fmx = mem.filled<float>(1, -std::numeric_limits<float>::infinity());
    m.run("atomic_min_max", grid(), {threads, 1, 1}, 0, din, n, mm, umm, lmm, fmx);
    auto [lo, hi] = std::minmax_element(in.begin(), in.end());
    uint32_t ulo = UINT32_MAX, uhi = 0;
    for (int v : in) {
        ulo = std::min(ulo, uint32_t(v));
        uhi = std::max(uhi, uint32_t(v));
    }
    EXPECT_EQ(mem.download<int>(mm, 2), (std::vector<int>{*lo, *hi}));
    EXPECT_EQ(mem.download<uint32_t>(umm, 2), (std::vector<uint32_t>{ulo, uhi}));
    EXPECT_EQ(mem.download<int64_t>(lmm, 2), (std::vector<int64_t>{int64_t(*lo) * 1000003, int64_t(*hi) * 1000003}));
    EXPECT_EQ(mem.read<float>(fmx), *hi * 0.5f);
}

TEST_F(Atomics, ExchangeAndClaimedSlots)
{
    CorpusModule m("atomics.ptx", mem);
    uint64_t din = mem.upload(in);
    uint64_t slot = mem.filled<int>(1, -1), taken = mem.filled<int>(n, -7);
    uint64_t counter = mem.filled<uint32_t>(1, 0), claimed = mem.filled<int>(n, -7);
    m.run("atomic_exchange_and_claim", grid(), {threads, 1, 1}, 0, din, n, slot, taken, counter, claimed);
    // Every index went in once and came out once, except the last one in, which stays.
    std::vector<int> seen = mem.download<int>(taken, n);
    seen.push_back(mem.read<int>(slot));
    std::sort(seen.begin(), seen.end());
    std::vector<int> want(n + 1);
    std::iota(want.begin(), want.end(), -1);
    EXPECT_EQ(seen, want);
    // The counter handed out distinct places to exactly the filtered threads.
    std::vector<int> filtered;
    for (int i = 0; i < n; ++i)
        if (in[i] % 3 == 0) filtered.push_back(i);
    uint32_t count = mem.read<uint32_t>(counter);
    ASSERT_EQ(count, filtered.size());
    std::vector<int> got = mem.download<int>(claimed, count);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, filtered);
}

TEST_F(Atomics, WrappingIncrementAndDecrement)
{
    const uint32_t incLimit = 99, decLimit = 99;
    CorpusModule m("atomics.ptx", mem);
    uint64_t inc = mem.filled<uint32_t>(1, 0), dec = mem.filled<uint32_t>(1, 1000), seen = mem.filled<uint32_t>(n, 0);
    m.run("atomic_inc_dec", grid(), {threads, 1, 1}, 0, n, inc, incLimit, dec, decLimit, seen);
    // inc: old >= limit ? 0 : old + 1; dec: old == 0 || old > limit ? limit : old - 1.
    uint32_t wantInc = 0, wantDec = 1000;
    std::vector<uint32_t> wantSeen;
    for (int k = 0; k < n; ++k) {
        wantSeen.push_back(wantInc);
        wantInc = wantInc >= incLimit ? 0 : wantInc + 1;
        wantDec = wantDec == 0 || wantDec > decLimit ? decLimit : wantDec - 1;
    }
    EXPECT_EQ(mem.read<uint32_t>(inc), wantInc);
    EXPECT_EQ(mem.read<uint32_t>(dec), wantDec);
    std::vector<uint32_t> got = mem.download<uint32_t>(seen, n);
    std::sort(got.begin(), got.end());
    std::sort(wantSeen.begin(), wantSeen.end());
    EXPECT_EQ(got, wantSeen);
}

TEST_F(Atomics, BitwiseOperations)
{
    CorpusModule m("atomics.ptx", mem);
    const int words = (n + 31) / 32, words64 = (n + 63) / 64;
    for (int& v : in) v = v < 0 ? -v : v;
    uint64_t din = mem.upload(in);
    uint64_t bits = mem.filled<uint32_t>(words, 0), mask = mem.filled<uint32_t>(1, 0xffffffffu);
    uint64_t parity = mem.filled<uint32_t>(1, 0), bits64 = mem.filled<uint64_t>(words64, 0);
    m.run("atomic_bitwise", grid(), {threads, 1, 1}, 0, din, n, bits, mask, parity, bits64);
    std::vector<uint32_t> wantBits(words, 0);
    std::vector<uint64_t> wantBits64(words64, 0);
    uint32_t wantParity = 0;
    for (int i = 0; i < n; ++i) {
        wantBits[i / 32] |= 1u << (i % 32);
        wantBits64[i / 64] |= 1ull << (i % 64);
        wantParity ^= 1u << (in[i] % 32);
    }
    EXPECT_EQ(mem.download<uint32_t>(bits, words), wantBits);
    EXPECT_EQ(mem.download<uint64_t>(bits64, words64), wantBits64);
    EXPECT_EQ(mem.read<uint32_t>(mask), 0xfff00000u);
    EXPECT_EQ(mem.read<uint32_t>(parity), wantParity);
}

}  // namespace
