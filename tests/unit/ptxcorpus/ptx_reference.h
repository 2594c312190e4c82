// Reference arithmetic written from the PTX ISA's rules, computed on the host in long double
// (64-bit significand), which holds every value of the types involved exactly.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ref {

enum class Round { Nearest, Zero, Up, Down };

// Rounds x to an integral value in the given mode (ties to even for Nearest).
long double roundIntegral(long double x, Round mode);

// cvt.{rni,rzi,rpi,rmi}.<int>.<float>: round, then clamp to the integer range; NaN gives 0.
template <typename Int>
Int floatToInt(long double x, Round mode)
{
    if (std::isnan(x)) return 0;
    long double r = roundIntegral(x, mode);
    constexpr Int lo = std::numeric_limits<Int>::min(), hi = std::numeric_limits<Int>::max();
    if (r <= static_cast<long double>(lo)) return lo;
    if (r >= static_cast<long double>(hi)) return hi;
    return static_cast<Int>(r);
}

// The exact value x rounded to F in the given mode, with IEEE overflow and subnormal results.
template <typename F>
F roundToFloat(long double x, Round mode);
extern template float roundToFloat<float>(long double, Round);
extern template double roundToFloat<double>(long double, Round);

// cvt.sat.f32.f32: clamp to [0, 1]; NaN gives +0.
float saturate(float x);

// Distance in units in the last place; 0 when both are NaN, the maximum when only one is.
uint64_t ulpDistance(float a, float b);
uint64_t ulpDistance(double a, double b);

// Bit patterns, zero-extended.
inline uint64_t bits(float f) { return std::bit_cast<uint32_t>(f); }
inline uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

}  // namespace ref
