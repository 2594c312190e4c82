// 64-bit integer arithmetic against 128-bit host arithmetic: high products, widening
// multiply-add, carry and borrow chains, bit counts, shifts and rotates.
#include "corpus_module.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

namespace {

using corpus::CorpusModule;
using corpus::HostDeviceMemory;
using u128 = unsigned __int128;
using i128 = __int128;

constexpr int columns = 27;

std::vector<uint64_t> expected(int64_t a, int64_t b)
{
    uint64_t ua = uint64_t(a), ub = uint64_t(b);
    uint32_t a32 = uint32_t(ua), b32 = uint32_t(ub), m = b32;
    u128 p = u128(ua) * ub;
    uint64_t lo = ua + ub, borrow = ua < ub;
    int s = int(ub & 63);
    uint64_t wideSigned = uint64_t(int64_t(int32_t(a32)) * int32_t(b32)) + ua;
    std::vector<uint64_t> w = {
        uint64_t(p >> 64),
        uint64_t((i128(a) * b) >> 64),
        ua * ub,
        (uint64_t(a32) * b32) >> 32,
        uint32_t(uint64_t(int64_t(int32_t(a32)) * int32_t(b32)) >> 32),
        wideSigned,
        uint64_t(a32) * b32 + ub,
        lo,
        ub + ua + (lo < ua),
        lo,
        ub + ua + (lo < ua),
        ua - ub,
        ub - ua - borrow,
        uint64_t(p),
        uint64_t(p >> 64),
        uint64_t(std::popcount(ua)) | uint64_t(std::countl_zero(ub)) << 8 |
            uint64_t(ua == 0 ? 0 : std::countr_zero(ua) + 1) << 16,
        0,
        uint64_t(a >> s),
        ua >> s,
        ua << s,
        std::rotl(ua, s),
        uint32_t((ua << (ub & 31)) >> 32),
        a > b ? ua - ub : ub - ua,
        ua * m,
        uint64_t((u128(ua) * m) >> 64),
        uint64_t(a32) * b32 + ub,
        wideSigned,
    };
    uint64_t rev = 0;
    for (int k = 0; k < 64; ++k) rev |= ((ua >> k) & 1) << (63 - k);
    w[16] = rev;
    return w;
}

TEST(WideIntegers, Arithmetic)
{
    std::vector<int64_t> as = {0, 1, -1, INT64_MIN, INT64_MAX, 0xffffffffLL, 0x100000000LL, -0x100000000LL,
                               0x7fffffff, INT64_MIN, 0x123456789abcdef0LL, -2};
    std::vector<int64_t> bs = {0, -1, -1, -1, INT64_MAX, 0xffffffffLL, 64, 63, INT32_MIN, INT64_MIN, 31, -2};
    std::mt19937_64 rng(9);
    while (as.size() < 200) {
        uint64_t v = rng() >> (rng() % 64);
        as.push_back(int64_t(rng() & 1 ? v : 0 - v));
        bs.push_back(int64_t(rng()));
    }
    int n = int(as.size());
    HostDeviceMemory mem;
    CorpusModule m("wide_integers.ptx", mem);
    uint64_t da = mem.upload(as), db = mem.upload(bs), dout = mem.filled<uint64_t>(size_t(n) * columns, 0x5555);
    m.run("wide_arith", corpus::blocksFor(n, 64), {64, 1, 1}, 0, da, db, dout, n);
    auto out = mem.download<uint64_t>(dout, size_t(n) * columns);
    for (int i = 0; i < n; ++i) {
        std::vector<uint64_t> want = expected(as[i], bs[i]);
        for (int k = 0; k < columns; ++k)
            EXPECT_EQ(out[size_t(i) * columns + k], want[k])
                << "column " << k << " of a=" << as[i] << " b=" << bs[i];
    }
}

TEST(WideIntegers, CarryChainOver128Bits)
{
    const int n = 70, count = 40;
    std::vector<uint64_t> in(size_t(n) * count);
    std::mt19937_64 rng(10);
    for (size_t k = 0; k < in.size(); ++k) in[k] = k % 7 == 0 ? UINT64_MAX : rng();
    HostDeviceMemory mem;
    CorpusModule m("wide_integers.ptx", mem);
    uint64_t din = mem.upload(in), dout = mem.filled<uint32_t>(size_t(n) * 4, 0);
    m.run("sum128", corpus::blocksFor(n, 32), {32, 1, 1}, 0, din, count, dout, n);
    auto out = mem.download<uint32_t>(dout, size_t(n) * 4);
    for (int i = 0; i < n; ++i) {
        u128 s = 0;
        for (int k = 0; k < count; ++k) s += in[size_t(i) * count + k];
        for (int limb = 0; limb < 4; ++limb)
            EXPECT_EQ(out[size_t(i) * 4 + limb], uint32_t(s >> (32 * limb))) << "thread " << i << " limb " << limb;
    }
}

}  // namespace
