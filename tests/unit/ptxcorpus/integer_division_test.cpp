// div and rem at every width and signedness, plus the multiply-high sequences nvcc makes for
// division by constants. Division by zero and the overflowing signed quotient have no defined
// value: those lanes must run without failing the launch, and only the other lanes are checked.
#include "corpus_module.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

using corpus::CorpusModule;
using corpus::HostDeviceMemory;

class IntegerDivision : public ::testing::Test {
protected:
    template <typename T>
    void check(const char* entry)
    {
        using L = std::numeric_limits<T>;
        std::vector<T> a = {7, T(-7), 7, T(-7), 0, 1, L::max(), L::min(), L::min(), L::max(), 100, 5, L::min(), T(-1), 9, L::max()};
        std::vector<T> b = {2, 2, T(-2), T(-2), 3, 0, 1, T(-1), 1, L::max(), 0, 7, L::max(), L::min(), T(-1), 0};
        std::mt19937_64 rng(sizeof(T) * 100 + L::is_signed);
        while (a.size() < 300) {
            a.push_back(T(rng() >> (rng() % 64)));
            b.push_back(T(rng() >> (rng() % 64)));
        }
        int n = int(a.size());
        CorpusModule m("integer_division.ptx", mem);
        uint64_t da = mem.upload(a), db = mem.upload(b);
        uint64_t dq = mem.filled<T>(n, 0), dr = mem.filled<T>(n, 0);
        m.run(entry, corpus::blocksFor(n, 64), {64, 1, 1}, 0, da, db, dq, dr, n);
        auto q = mem.download<T>(dq, n), r = mem.download<T>(dr, n);
        // Narrow operands are promoted to int, so only int and wider can overflow.
        constexpr bool promoted = sizeof(T) < sizeof(int);
        for (int i = 0; i < n; ++i) {
            if (b[i] == 0) continue;
            if (!promoted && L::is_signed && a[i] == L::min() && b[i] == T(-1)) continue;
            T wantQ, wantR;
            if constexpr (promoted) {
                wantQ = T(int(a[i]) / int(b[i]));
                wantR = T(int(a[i]) % int(b[i]));
            } else {
                wantQ = T(a[i] / b[i]);
                wantR = T(a[i] % b[i]);
            }
            EXPECT_EQ(q[i], wantQ) << entry << ": " << +a[i] << " / " << +b[i];
            EXPECT_EQ(r[i], wantR) << entry << ": " << +a[i] << " % " << +b[i];
        }
    }

    HostDeviceMemory mem;
};

TEST_F(IntegerDivision, S8) { check<int8_t>("div_s8"); }
TEST_F(IntegerDivision, U8) { check<uint8_t>("div_u8"); }
TEST_F(IntegerDivision, S16) { check<int16_t>("div_s16"); }
TEST_F(IntegerDivision, U16) { check<uint16_t>("div_u16"); }
TEST_F(IntegerDivision, S32) { check<int32_t>("div_s32"); }
TEST_F(IntegerDivision, U32) { check<uint32_t>("div_u32"); }
TEST_F(IntegerDivision, S64) { check<int64_t>("div_s64"); }
TEST_F(IntegerDivision, U64) { check<uint64_t>("div_u64"); }

TEST_F(IntegerDivision, ByConstants)
{
    std::vector<int32_t> a = {0, 1, -1, 6, 7, -7, -8, 15, -15, 16, -17, 100, -100, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    std::vector<int64_t> b = {0, 1, -1, 999, 1000, -1001, 1000000007, -1000000007, INT64_MAX, INT64_MIN, INT64_MIN + 1,
                              1234567890123456789, -987654321987654321, 2000000014, 3000000021 - 1, 0x7fffffff};
    std::mt19937 rng(5);
    while (a.size() < 200) {
        a.push_back(int32_t(rng()));
        b.push_back(int64_t(uint64_t(rng()) << 32 | rng()));
    }
    int n = int(a.size());
    CorpusModule m("integer_division.ptx", mem);
    uint64_t da = mem.upload(a), db = mem.upload(b);
    uint64_t o32 = mem.filled<int32_t>(size_t(n) * 8, 0), o64 = mem.filled<int64_t>(size_t(n) * 4, 0);
    m.run("div_by_constants", corpus::blocksFor(n, 64), {64, 1, 1}, 0, da, db, o32, o64, n);
    auto g32 = mem.download<int32_t>(o32, size_t(n) * 8);
    auto g64 = mem.download<int64_t>(o64, size_t(n) * 4);
    for (int i = 0; i < n; ++i) {
        int32_t x = a[i];
        uint32_t ux = uint32_t(x);
        const int32_t want32[8] = {x / 7, x % 7, x / -3, x % -3, int32_t(ux / 10u), int32_t(ux % 10u), x / 16, x % 16};
        for (int k = 0; k < 8; ++k) EXPECT_EQ(g32[size_t(i) * 8 + k], want32[k]) << "column " << k << " of " << x;
        int64_t y = b[i];
        uint64_t uy = uint64_t(y);
        const int64_t want64[4] = {y / 1000, y % 1000, int64_t(uy / 1000000007ull), int64_t(uy % 1000000007ull)};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(g64[size_t(i) * 4 + k], want64[k]) << "column " << k << " of " << y;
    }
}

}  // namespace
