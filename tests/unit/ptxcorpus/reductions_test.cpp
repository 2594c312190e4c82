// Block reductions through shared memory and bar.sync, and warp shuffles and votes, against
// sums, scans and masks computed here.
#include "corpus_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <random>

namespace {

using corpus::CorpusModule;
using corpus::HostDeviceMemory;

class Reductions : public ::testing::Test {
protected:
    HostDeviceMemory mem;
};

TEST_F(Reductions, SharedTreeSumInDynamicSharedMemory)
{
    struct Case {
        int n;
        uint32_t threads;
    };
    for (Case c : {Case{1, 32}, Case{1000, 128}, Case{4096, 256}, Case{5000, 512}, Case{77, 1024}}) {
        std::vector<int> in(c.n);
        std::mt19937 rng(c.n);
        for (int& v : in) v = int(rng() % 2001) - 1000;
        CorpusModule m("reductions.ptx", mem);
        corpus::Dim3 grid = corpus::blocksFor(c.n, c.threads);
        uint64_t din = mem.upload(in), dsum = mem.filled<int>(grid.x, 0x5a5a5a5a);
        m.run("shared_tree_sum_s32", grid, {c.threads, 1, 1}, c.threads * 4, din, dsum, c.n);
        auto sums = mem.download<int>(dsum, grid.x);
        for (uint32_t b = 0; b < grid.x; ++b) {
            size_t from = size_t(b) * c.threads, to = std::min<size_t>(from + c.threads, c.n);
            EXPECT_EQ(sums[b], std::accumulate(in.begin() + from, in.begin() + to, 0))
                << "block " << b << " of n=" << c.n << " threads=" << c.threads;
        }
    }
}

TEST_F(Reductions, SharedTreeSumAndMaxOfDoubles)
{
    // Values are multiples of 1/8 well inside the exact range, so the order of additions does
    // not matter.
    const int n = 100003, blocks = 13;
    std::vector<double> in(n);
    std::mt19937 rng(3);
    for (double& v : in) v = (int(rng() % 100001) - 50000) / 8.0;
    in[77777] = 1e6;
    CorpusModule m("reductions.ptx", mem);
    uint64_t din = mem.upload(in), dsum = mem.filled<double>(blocks, 0), dmax = mem.filled<double>(blocks, 0);
    m.run("shared_tree_sum_max_f64", {blocks, 1, 1}, {256, 1, 1}, 0, din, dsum, dmax, n);
    auto sums = mem.download<double>(dsum, blocks), maxima = mem.download<double>(dmax, blocks);
    for (int b = 0; b < blocks; ++b) {
        double s = 0, mx = -INFINITY;
        for (int base = b * 256; base < n; base += blocks * 256)
            for (int i = base; i < std::min(base + 256, n); ++i) {
                s += in[i];
                mx = std::max(mx, in[i]);
            }
        EXPECT_EQ(sums[b], s) << "block " << b;
        EXPECT_EQ(maxima[b], mx) << "block " << b;
    }
}

TEST_F(Reductions, TwoDimensionalBlock)
{
    const int blocks = 9, width = 32;
    std::vector<int> in(blocks * 8 * width);
    std::iota(in.begin(), in.end(), -500);
    CorpusModule m("reductions.ptx", mem);
    uint64_t din = mem.upload(in), dout = mem.filled<int>(blocks, 0);
    m.run("shared_2d_sum", {blocks, 1, 1}, {32, 8, 1}, 0, din, dout, width);
    auto out = mem.download<int>(dout, blocks);
    for (int b = 0; b < blocks; ++b)
        EXPECT_EQ(out[b], std::accumulate(in.begin() + b * 256, in.begin() + (b + 1) * 256, 0)) << "block " << b;
}

TEST_F(Reductions, WarpShuffles)
{
    const int warps = 8, n = warps * 32;
    std::vector<int> in(n);
    std::mt19937 rng(11);
    for (int& v : in) v = int(rng() % 1000) - 300;
    CorpusModule m("reductions.ptx", mem);
    uint64_t din = mem.upload(in), dout = mem.filled<int>(size_t(n) * 8, 0);
    // Two blocks of four warps each.
    m.run("warp_shuffles", {2, 1, 1}, {128, 1, 1}, 0, din, dout);
    auto out = mem.download<int>(dout, size_t(n) * 8);
    for (int w = 0; w < warps; ++w) {
        const int* v = &in[w * 32];
        // Reference down-shuffle tree: lanes past the end keep their own value.
        std::vector<int> down(v, v + 32);
        for (int d = 16; d > 0; d /= 2) {
            std::vector<int> next = down;
            for (int l = 0; l < 32; ++l) next[l] = down[l] + (l + d < 32 ? down[l + d] : down[l]);
            down = next;
        }
        int total = std::accumulate(v, v + 32, 0);
        for (int l = 0; l < 32; ++l) {
            const int* o = &out[size_t(w * 32 + l) * 8];
            int group = (l / 8) * 8;
            int want[8] = {down[l],
                           std::accumulate(v, v + l + 1, 0),
                           total,
                           v[(l * 7) % 32],
                           v[5],
                           std::accumulate(v + group, v + group + 8, 0),
                           l + 3 < 32 ? v[l + 3] : v[l],
                           l % 16 >= 4 ? v[l - 4] : v[l]};
            for (int k = 0; k < 8; ++k) EXPECT_EQ(o[k], want[k]) << "warp " << w << " lane " << l << " column " << k;
        }
    }
}

TEST_F(Reductions, WarpSumsOfFloatAndDouble)
{
    const int n = 96;
    std::vector<float> f(n);
    std::vector<double> d(n);
    for (int i = 0; i < n; ++i) {
        f[i] = float(i % 7) * 0.25f - 0.5f;
        d[i] = i * 1e10 + 0.5;  // needs the upper half of each double to travel
    }
    CorpusModule m("reductions.ptx", mem);
    uint64_t df = mem.upload(f), dd = mem.upload(d);
    uint64_t of = mem.filled<float>(n, 0), od = mem.filled<double>(n, 0);
    m.run("warp_sum_fp", {1, 1, 1}, {96, 1, 1}, 0, df, dd, of, od);
    auto gf = mem.download<float>(of, n);
    auto gd = mem.download<double>(od, n);
    for (int i = 0; i < n; ++i) {
        int w = i / 32;
        float sf = 0;
        double sd = 0;
        for (int l = 0; l < 32; ++l) {
            sf += f[w * 32 + l];
            sd += d[w * 32 + l];
        }
        EXPECT_EQ(gf[i], sf) << "thread " << i;
        EXPECT_EQ(gd[i], sd) << "thread " << i;
    }
}

TEST_F(Reductions, WarpVotes)
{
    // Warp 0: all non-negative, none above 100; warp 1: mixed signs, some above 100; warp 2: no
    // lane takes the v % 3 == 0 branch except lane 31.
    const int n = 96;
    std::vector<int> in(n);
    for (int l = 0; l < 32; ++l) {
        in[l] = l * 3;
        in[32 + l] = (l % 5 == 0 ? -l : l * 7);
        in[64 + l] = l == 31 ? 300 : 3 * l + 1;
    }
    CorpusModule m("reductions.ptx", mem);
    uint64_t din = mem.upload(in), dout = mem.filled<uint32_t>(size_t(n) * 6, 0xffffffff);
    m.run("warp_votes", {1, 1, 1}, {96, 1, 1}, 0, din, dout);
    auto out = mem.download<uint32_t>(dout, size_t(n) * 6);
    for (int w = 0; w < 3; ++w) {
        const int* v = &in[w * 32];
        uint32_t any = 0, all = 1, odd = 0, third = 0, big = 0;
        for (int l = 0; l < 32; ++l) {
            any |= v[l] > 100;
            all &= v[l] >= 0;
            odd |= uint32_t(v[l] & 1) << l;
            if (v[l] % 3 == 0) {
                third |= 1u << l;
                big |= uint32_t(v[l] > 50) << l;
            }
        }
        for (int l = 0; l < 32; ++l) {
            const uint32_t* o = &out[size_t(w * 32 + l) * 6];
            bool inBranch = v[l] % 3 == 0;
            uint32_t want[6] = {any, all, odd, inBranch ? big : 0, inBranch ? third : 0, uint32_t(std::popcount(odd))};
            for (int k = 0; k < 6; ++k) EXPECT_EQ(o[k], want[k]) << "warp " << w << " lane " << l << " column " << k;
        }
    }
}

}  // namespace
