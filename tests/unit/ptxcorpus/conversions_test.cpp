// cvt in every form nvcc emits, on special values, halfway cases and values beyond the target
// range, against references that follow the ISA's rounding and saturation rules.
#include "corpus_module.h"
#include "ptx_reference.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <functional>
#include <random>
#include <type_traits>

namespace {

using corpus::CorpusModule;
using corpus::HostDeviceMemory;
using ref::Round;

// Two's complement pattern of an integral value that fits in 64 bits either signed or unsigned.
uint64_t pattern(long double x) { return x < 0 ? uint64_t(int64_t(x)) : uint64_t(x); }
uint64_t signExtend(long double x, int from, int to)
{
    uint64_t v = pattern(x) & ((uint64_t(1) << from) - 1);
    if (v >> (from - 1)) v |= ~uint64_t(0) << from;
    return to == 64 ? v : v & ((uint64_t(1) << to) - 1);
}
uint64_t zeroExtend(long double x, int from) { return pattern(x) & ((uint64_t(1) << from) - 1); }

using Expect = std::function<uint64_t(long double)>;
enum class Compare { Int, F32, F32Value, F64 };

struct Column {
    const char* name;
    bool wide;  // in out64, else out32
    int index;
    Expect expect;
    Compare compare = Compare::Int;
};

Expect toS32(Round m) { return [m](long double x) { return uint64_t(uint32_t(ref::floatToInt<int32_t>(x, m))); }; }
Expect toU32(Round m) { return [m](long double x) { return uint64_t(ref::floatToInt<uint32_t>(x, m)); }; }
Expect toS64(Round m) { return [m](long double x) { return uint64_t(ref::floatToInt<int64_t>(x, m)); }; }
Expect toU64(Round m) { return [m](long double x) { return ref::floatToInt<uint64_t>(x, m); }; }
Expect toF32(Round m) { return [m](long double x) { return ref::bits(ref::roundToFloat<float>(x, m)); }; }
Expect toF64(Round m) { return [m](long double x) { return ref::bits(ref::roundToFloat<double>(x, m)); }; }
Expect integralF32(Round m) { return [m](long double x) { return ref::bits(float(ref::roundIntegral(x, m))); }; }
Expect integralF64(Round m) { return [m](long double x) { return ref::bits(double(ref::roundIntegral(x, m))); }; }
// A C cast of a float to a narrow integer: nvcc converts to 32 bits toward zero, then keeps the
// low bits of that result.
Expect truncSigned(int bits) {
    return [bits](long double x) { return signExtend(ref::floatToInt<int32_t>(x, Round::Zero), bits, 32); };
}
Expect truncUnsigned(int bits) {
    return [bits](long double x) { return zeroExtend(ref::floatToInt<uint32_t>(x, Round::Zero), bits); };
}
Expect sext(int from, int to) { return [from, to](long double x) { return signExtend(x, from, to); }; }
Expect zext(int from) { return [from](long double x) { return zeroExtend(x, from); }; }

const Round N = Round::Nearest, Z = Round::Zero, U = Round::Up, D = Round::Down;

std::string hex(uint64_t v)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

std::string show(long double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%La (%.20Lg)", x, x);
    return text;
}

bool matches(Compare c, uint64_t want, uint64_t got)
{
    switch (c) {
    case Compare::Int: return want == got;
    case Compare::F32: {
        float w = std::bit_cast<float>(uint32_t(want)), g = std::bit_cast<float>(uint32_t(got));
        return (std::isnan(w) && std::isnan(g)) || want == got;
    }
    case Compare::F32Value: {
        float w = std::bit_cast<float>(uint32_t(want)), g = std::bit_cast<float>(uint32_t(got));
        return (std::isnan(w) && std::isnan(g)) || w == g;
    }
    case Compare::F64: {
        double w = std::bit_cast<double>(want), g = std::bit_cast<double>(got);
        return (std::isnan(w) && std::isnan(g)) || want == got;
    }
    }
    return false;
}

// The fixed cases followed by random ones: for floats, random bit patterns (NaNs left out) and
// random magnitudes around the integer ranges, a quarter of them exactly halfway; for integers,
// random bits of random lengths.
template <typename T>
std::vector<T> withRandom(std::vector<T> values, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    while (values.size() < 600) {
        uint64_t r = rng();
        if constexpr (std::is_floating_point_v<T>) {
            using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
            T v;
            if (r & 1) {
                v = std::bit_cast<T>(Bits(rng()));
            } else {
                long double whole = std::ldexp(static_cast<long double>(rng() >> 11), int(r % 80) - 53);
                v = T(std::trunc(whole) + ((r >> 8) % 4 == 0 ? 0.5L : 0));
                if ((r >> 16) & 1) v = -v;
            }
            if (!std::isnan(v)) values.push_back(v);
        } else {
            values.push_back(T(rng() >> (r % 64)));
        }
    }
    return values;
}

class Conversions : public ::testing::Test {
protected:
    // Runs the entry over the inputs and checks every column of every row.
    template <typename T>
    void check(const char* entry, const std::vector<T>& inputs, int width32, int width64, const std::vector<Column>& columns)
    {
        CorpusModule m("conversions.ptx", mem);
        int n = int(inputs.size());
        uint64_t in = mem.upload(inputs);
        uint64_t out32 = mem.filled<uint32_t>(size_t(n) * width32, 0xdeadbeef);
        uint64_t out64 = mem.filled<uint64_t>(size_t(n) * width64, 0xdeadbeefdeadbeefull);
        m.run(entry, corpus::blocksFor(n, 32), {32, 1, 1}, 0, in, out32, out64, n);
        auto got32 = mem.download<uint32_t>(out32, size_t(n) * width32);
        auto got64 = mem.download<uint64_t>(out64, size_t(n) * width64);
        for (const Column& c : columns) {
            for (int i = 0; i < n; ++i) {
                long double x = static_cast<long double>(inputs[i]);
                uint64_t want = c.expect(x);
                uint64_t got = c.wide ? got64[size_t(i) * width64 + c.index] : got32[size_t(i) * width32 + c.index];
                EXPECT_TRUE(matches(c.compare, want, got))
                    << entry << " " << c.name << " of " << show(x) << ": expected " << hex(want) << ", got " << hex(got);
            }
        }
    }

    HostDeviceMemory mem;
};

constexpr float fInf = std::numeric_limits<float>::infinity();
constexpr double dInf = std::numeric_limits<double>::infinity();

TEST_F(Conversions, FromF32)
{
    const std::vector<float> inputs = withRandom<float>({
        std::numeric_limits<float>::quiet_NaN(), fInf, -fInf, 0.0f, -0.0f,
        0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 0.49999997f, -0.49999997f, 0.75f, -0.75f,
        123.456f, -123.456f, 1e-30f, -1e-30f, 1e-45f, 8388607.5f, -8388607.5f, 16777216.0f,
        32767.4f, 32768.0f, -32768.6f, 65535.9f, 65536.0f, 127.5f, -128.5f, 255.5f, 256.0f,
        2147483520.0f, 2147483648.0f, -2147483648.0f, -2147483904.0f, 4294967040.0f, 4294967296.0f,
        9223371487098961920.0f, 9223372036854775808.0f, -9223372036854775808.0f, -9223373136366403584.0f,
        18446742974197923840.0f, 18446744073709551616.0f, 1e10f, -1e10f, 3.4e38f, -3.4e38f,
    }, 2);
    const std::vector<Column> columns = {
        {"s32.rni", false, 0, toS32(N)}, {"s32.rzi", false, 1, toS32(Z)}, {"s32.rpi", false, 2, toS32(U)},
        {"s32.rmi", false, 3, toS32(D)}, {"(int)", false, 4, toS32(Z)},
        {"u32.rni", false, 5, toU32(N)}, {"u32.rzi", false, 6, toU32(Z)}, {"u32.rpi", false, 7, toU32(U)},
        {"u32.rmi", false, 8, toU32(D)}, {"(unsigned)", false, 9, toU32(Z)},
        {"sat.f32", false, 10, [](long double x) { return ref::bits(ref::saturate(float(x))); }, Compare::F32Value},
        {"f32.rni", false, 11, integralF32(N), Compare::F32}, {"f32.rzi", false, 12, integralF32(Z), Compare::F32},
        {"f32.rpi", false, 13, integralF32(U), Compare::F32}, {"f32.rmi", false, 14, integralF32(D), Compare::F32},
        {"(short)", false, 15, truncSigned(16)}, {"(unsigned short)", false, 16, truncUnsigned(16)},
        {"(signed char)", false, 17, truncSigned(8)}, {"(unsigned char)", false, 18, truncUnsigned(8)},
        {"s64.rni", true, 0, toS64(N)}, {"s64.rzi", true, 1, toS64(Z)}, {"s64.rpi", true, 2, toS64(U)},
        {"s64.rmi", true, 3, toS64(D)},
        {"u64.rni", true, 4, toU64(N)}, {"u64.rzi", true, 5, toU64(Z)}, {"u64.rpi", true, 6, toU64(U)},
        {"u64.rmi", true, 7, toU64(D)},
        {"f64.f32", true, 8, toF64(N), Compare::F64},
    };
    check("cvt_from_f32", inputs, 19, 9, columns);
}

TEST_F(Conversions, FromF64)
{
    const double flt_max = FLT_MAX;
    const std::vector<double> inputs = withRandom<double>({
        std::numeric_limits<double>::quiet_NaN(), dInf, -dInf, 0.0, -0.0, 0.5, 1.5, 2.5, -0.5, -2.5,
        0.49999999999999994, 2147483647.4, 2147483647.5, 2147483648.0, -2147483648.4, -2147483648.5,
        -2147483649.0, 4294967295.4, 4294967295.5, 4294967296.0, -0.7, -1.0, 32767.5, -32768.5, 70000.7,
        9007199254740993.0, 9223372036854774784.0, 9223372036854775808.0, -9223372036854775808.0,
        -9223372036854777856.0, 18446744073709549568.0, 18446744073709551616.0, 1e300, -1e300,
        1.0 + 0x1p-24, 1.0 + 0x3p-24, 1.0 + 0x1p-24 + 0x1p-50, -(1.0 + 0x1p-24 + 0x1p-50), 0.1, -0.1,
        flt_max, -flt_max, flt_max + 0x1p100, 0x1p128 - 0x1p103, -(0x1p128 - 0x1p103), 0x1p128 - 0x1p103 - 0x1p76,
        1e-40, 0x1p-150, 0x3p-150, -0x1p-150, 1e-50, -1e-50, 1e-310,
    }, 4);
    const std::vector<Column> columns = {
        {"s32.rni", false, 0, toS32(N)}, {"s32.rzi", false, 1, toS32(Z)}, {"s32.rpi", false, 2, toS32(U)},
        {"s32.rmi", false, 3, toS32(D)}, {"(int)", false, 4, toS32(Z)},
        {"u32.rni", false, 5, toU32(N)}, {"u32.rzi", false, 6, toU32(Z)}, {"u32.rpi", false, 7, toU32(U)},
        {"u32.rmi", false, 8, toU32(D)}, {"(unsigned)", false, 9, toU32(Z)},
        {"f32.rn", false, 10, toF32(N), Compare::F32}, {"f32.rz", false, 11, toF32(Z), Compare::F32},
        {"f32.rp", false, 12, toF32(U), Compare::F32}, {"f32.rm", false, 13, toF32(D), Compare::F32},
        {"(float)", false, 14, toF32(N), Compare::F32},
        {"(short)", false, 15, truncSigned(16)}, {"(unsigned short)", false, 16, truncUnsigned(16)},
        {"(signed char)", false, 17, truncSigned(8)}, {"(unsigned char)", false, 18, truncUnsigned(8)},
        {"hi32", false, 19, [](long double x) { return ref::bits(double(x)) >> 32; }},
        {"s64.rni", true, 0, toS64(N)}, {"s64.rzi", true, 1, toS64(Z)}, {"s64.rpi", true, 2, toS64(U)},
        {"s64.rmi", true, 3, toS64(D)}, {"(long long)", true, 4, toS64(Z)},
        {"u64.rni", true, 5, toU64(N)}, {"u64.rzi", true, 6, toU64(Z)}, {"u64.rpi", true, 7, toU64(U)},
        {"u64.rmi", true, 8, toU64(D)},
        {"f64.rni", true, 9, integralF64(N), Compare::F64}, {"f64.rzi", true, 10, integralF64(Z), Compare::F64},
        {"f64.rpi", true, 11, integralF64(U), Compare::F64}, {"f64.rmi", true, 12, integralF64(D), Compare::F64},
    };
    check("cvt_from_f64", inputs, 20, 13, columns);
}

// Integers that are exact, halfway between two floats, just off halfway, and at the ends of range.
TEST_F(Conversions, FromS32)
{
    const std::vector<int32_t> inputs = withRandom<int32_t>({0, 1, -1, 16777216, 16777217, -16777217, 16777219, 16777218, 33554438,
                                         2147483647, -2147483647 - 1, 2147483520, 2147483584, -2147483584,
                                         32767, 32768, -32769, 65535, 255, 128, -129, 123456789}, 6);
    const std::vector<Column> columns = {
        {"f32.rn", false, 0, toF32(N), Compare::F32}, {"f32.rz", false, 1, toF32(Z), Compare::F32},
        {"f32.rp", false, 2, toF32(U), Compare::F32}, {"f32.rm", false, 3, toF32(D), Compare::F32},
        {"(float)", false, 4, toF32(N), Compare::F32},
        {"(short)", false, 5, sext(16, 32)}, {"(signed char)", false, 6, sext(8, 32)}, {"(unsigned short)", false, 7, zext(16)},
        {"f64.rn", true, 0, toF64(N), Compare::F64}, {"(double)", true, 1, toF64(N), Compare::F64},
        {"s64.s32", true, 2, sext(32, 64)}, {"u64.u32", true, 3, zext(32)},
        {"s64.s16", true, 4, sext(16, 64)}, {"u64.u8", true, 5, zext(8)},
    };
    check("cvt_from_s32", inputs, 8, 6, columns);
}

TEST_F(Conversions, FromU32)
{
    const std::vector<uint32_t> inputs = withRandom<uint32_t>({0, 1, 16777217, 16777219, 4294967295u, 4294967167u, 4294967168u,
                                          2147483648u, 2147483649u, 0x80000080u, 0x800000c0u, 65535, 65536, 0x8000, 200}, 8);
    const std::vector<Column> columns = {
        {"f32.rn", false, 0, toF32(N), Compare::F32}, {"f32.rz", false, 1, toF32(Z), Compare::F32},
        {"f32.rp", false, 2, toF32(U), Compare::F32}, {"f32.rm", false, 3, toF32(D), Compare::F32},
        {"(float)", false, 4, toF32(N), Compare::F32},
        {"(unsigned short)", false, 5, zext(16)}, {"(unsigned char)", false, 6, zext(8)}, {"(short)", false, 7, sext(16, 32)},
        {"f64.rn", true, 0, toF64(N), Compare::F64}, {"(double)", true, 1, toF64(N), Compare::F64},
        {"u64.u32", true, 2, zext(32)}, {"s64.s32", true, 3, sext(32, 64)},
        {"u64.u16", true, 4, zext(16)}, {"s64.s8", true, 5, sext(8, 64)},
    };
    check("cvt_from_u32", inputs, 8, 6, columns);
}

TEST_F(Conversions, FromS64)
{
    const int64_t two53 = int64_t(1) << 53;
    const std::vector<int64_t> inputs = withRandom<int64_t>({0, -1, 16777217, two53 + 1, two53 + 3, -(two53 + 1), two53 + 2,
                                         INT64_MAX, INT64_MIN, INT64_MIN + 1, INT64_MAX - 511, INT64_MAX - 512,
                                         (int64_t(1) << 40) + (int64_t(1) << 16), -(int64_t(1) << 40) - 1,
                                         0x123456789abcdefLL, 0x7fffffff80000000LL, -0x180000001LL}, 10);
    const std::vector<Column> columns = {
        {"f32.rn", false, 0, toF32(N), Compare::F32}, {"f32.rz", false, 1, toF32(Z), Compare::F32},
        {"f32.rp", false, 2, toF32(U), Compare::F32}, {"f32.rm", false, 3, toF32(D), Compare::F32},
        {"(float)", false, 4, toF32(N), Compare::F32},
        {"(int)", false, 5, zext(32)}, {"(short)", false, 6, sext(16, 32)}, {"(unsigned char)", false, 7, zext(8)},
        {"f64.rn", true, 0, toF64(N), Compare::F64}, {"f64.rz", true, 1, toF64(Z), Compare::F64},
        {"f64.rp", true, 2, toF64(U), Compare::F64}, {"f64.rm", true, 3, toF64(D), Compare::F64},
        {"(double)", true, 4, toF64(N), Compare::F64}, {"s64.s32", true, 5, sext(32, 64)},
    };
    check("cvt_from_s64", inputs, 8, 6, columns);
}

TEST_F(Conversions, FromU64)
{
    const uint64_t two53 = uint64_t(1) << 53;
    const std::vector<uint64_t> inputs = withRandom<uint64_t>({0, 1, two53 + 1, two53 + 3, UINT64_MAX, UINT64_MAX - 1023, UINT64_MAX - 1024,
                                          UINT64_MAX - 2047, uint64_t(1) << 63, (uint64_t(1) << 63) + 1024,
                                          (uint64_t(1) << 63) + 1025, 0xffffff7fffffffffull, 0xffffff8000000000ull,
                                          0x80000000ffffff80ull}, 12);
    const std::vector<Column> columns = {
        {"f32.rn", false, 0, toF32(N), Compare::F32}, {"f32.rz", false, 1, toF32(Z), Compare::F32},
        {"f32.rp", false, 2, toF32(U), Compare::F32}, {"f32.rm", false, 3, toF32(D), Compare::F32},
        {"(float)", false, 4, toF32(N), Compare::F32},
        {"(unsigned)", false, 5, zext(32)}, {"(unsigned short)", false, 6, zext(16)}, {"(signed char)", false, 7, sext(8, 32)},
        {"f64.rn", true, 0, toF64(N), Compare::F64}, {"f64.rz", true, 1, toF64(Z), Compare::F64},
        {"f64.rp", true, 2, toF64(U), Compare::F64}, {"f64.rm", true, 3, toF64(D), Compare::F64},
        {"(double)", true, 4, toF64(N), Compare::F64}, {"u64.u32", true, 5, zext(32)},
    };
    check("cvt_from_u64", inputs, 8, 6, columns);
}

}  // namespace
