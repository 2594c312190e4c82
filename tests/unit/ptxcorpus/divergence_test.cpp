// Divergent control flow: per-thread loop lengths, nested breaks and continues, returns from
// inside loops, calls from divergent branches, and a barrier after the threads have rejoined.
// The references are the same algorithms written for the host.
#include "corpus_module.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace {

using corpus::CorpusModule;
using corpus::HostDeviceMemory;

class Divergence : public ::testing::Test {
protected:
    HostDeviceMemory mem;
};

int collatz(uint64_t x, int cap)
{
    int k = 0;
    while (x != 1 && k < cap) {
        x = (x & 1) ? 3 * x + 1 : x / 2;
        ++k;
    }
    return x == 1 ? k : -1;
}

TEST_F(Divergence, LoopsEndingAtDifferentIterations)
{
    std::vector<uint32_t> in(1000);
    std::iota(in.begin(), in.end(), 1);
    in[500] = 837799;      // a long chain
    in[501] = 4294967295u;  // leaves 32 bits on the way up
    const int cap = 200;    // some chains hit the cap
    CorpusModule m("divergence.ptx", mem);
    int n = int(in.size());
    uint64_t din = mem.upload(in), dout = mem.filled<int>(n, -9);
    m.run("collatz_steps", corpus::blocksFor(n, 128), {128, 1, 1}, 0, din, dout, n, cap);
    auto out = mem.download<int>(dout, n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], collatz(in[i], cap)) << "start " << in[i];
}

int nestedLoops(int v)
{
    int acc = 0;
    for (int a = 0; a < (v & 15); ++a) {
        if ((a + v) % 3 == 0) continue;
        for (int b = 0; b < 10; ++b) {
            if (b * a > v) break;
            if ((b ^ v) & 1) acc += b;
            else acc -= a;
        }
        acc ^= a << 4;
    }
    return acc;
}

TEST_F(Divergence, NestedBreakAndContinue)
{
    std::vector<int> in(700);
    std::mt19937 rng(23);
    for (int& v : in) v = int(rng() % 200) - 20;
    CorpusModule m("divergence.ptx", mem);
    int n = int(in.size());
    uint64_t din = mem.upload(in), dout = mem.filled<int>(n, 0);
    m.run("nested_loops", corpus::blocksFor(n, 96), {96, 1, 1}, 0, din, dout, n);
    auto out = mem.download<int>(dout, n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], nestedLoops(in[i])) << "input " << in[i];
}

TEST_F(Divergence, ReturnFromInsideLoop)
{
    // An ascending table with a jump, so some searches stop early on the "too far" test.
    std::vector<int> table;
    for (int k = 0; k < 64; ++k) table.push_back(k < 40 ? k * 10 : 5000 + k);
    std::vector<int> keys;
    for (int k = -5; k < 450; k += 3) keys.push_back(k);
    keys.push_back(5063);
    keys.push_back(9999);
    CorpusModule m("divergence.ptx", mem);
    int n = int(keys.size());
    uint64_t dt = mem.upload(table), dk = mem.upload(keys), dout = mem.filled<int>(n, -9);
    m.run("search_with_return", corpus::blocksFor(n, 64), {64, 1, 1}, 0, dt, int(table.size()), dk, dout, n);
    auto out = mem.download<int>(dout, n);
    for (int i = 0; i < n; ++i) {
        int want = -1;
        for (size_t j = 0; j < table.size(); ++j) {
            if (table[j] == keys[i]) { want = int(j); break; }
            if (table[j] > keys[i] + 1000) { want = -2; break; }
        }
        EXPECT_EQ(out[i], want) << "key " << keys[i];
    }
}

int digitSum(int x, int base)
{
    int s = 0;
    x = x < 0 ? -x : x;
    while (x > 0) {
        s += x % base;
        x /= base;
    }
    return s;
}

int classify(int v)
{
    switch (v & 7) {
    case 0: return digitSum(v, 10);
    case 1: return digitSum(v, 2);
    case 2:
    case 3: return -v;
    case 5: return v * v;
    default: return 7;
    }
}

TEST_F(Divergence, CallsFromDivergentBranchesThenBarrier)
{
    const int n = 1000;  // the last of four blocks is partial
    const uint32_t threads = 256;
    std::vector<int> in(n);
    std::mt19937 rng(31);
    for (int& v : in) v = int(rng() % 20001) - 10000;
    CorpusModule m("divergence.ptx", mem);
    uint64_t din = mem.upload(in), dout = mem.filled<int>(n, 0);
    corpus::Dim3 grid = corpus::blocksFor(n, threads);
    m.run("calls_then_barrier", grid, {threads, 1, 1}, 0, din, dout, n);
    auto out = mem.download<int>(dout, n);
    std::vector<int> r(size_t(grid.x) * threads);
    for (size_t i = 0; i < r.size(); ++i) {
        int v = i < size_t(n) ? in[i] : 0;
        int x = v % 2 == 0 ? classify(v) : v % 5 == 0 ? digitSum(v, 3) + 100 : 0;
        for (int k = 0; k < (v & 3); ++k) x += k;
        r[i] = x;
    }
    for (int i = 0; i < n; ++i) {
        size_t block = size_t(i) / threads * threads, t = size_t(i) % threads;
        // The kernel's int arithmetic wraps; so does this.
        int32_t want = int32_t(uint32_t(r[i]) * 1000u + uint32_t(r[block + (t + 1) % threads] % 1000));
        EXPECT_EQ(out[i], want) << "thread " << i << " input " << in[i];
    }
}

}  // namespace
