#include "ptx_reference.h"

namespace ref {

long double roundIntegral(long double x, Round mode)
{
    switch (mode) {
    case Round::Zero: return std::trunc(x);
    case Round::Up: return std::ceil(x);
    case Round::Down: return std::floor(x);
    case Round::Nearest: break;
    }
    if (!std::isfinite(x)) return x;
    long double f = std::floor(x);
    long double diff = x - f;  // exact for the float and double values rounded here
    long double r = diff > 0.5L ? f + 1 : diff < 0.5L ? f : std::fmod(f, 2.0L) == 0 ? f : f + 1;
    return r == 0 ? std::copysign(0.0L, x) : r;
}

template <typename F>
F roundToFloat(long double x, Round mode)
{
    if (std::isnan(x)) return std::numeric_limits<F>::quiet_NaN();
    F guess = static_cast<F>(x);
    if (static_cast<long double>(guess) == x) return guess;
    F lo, hi;
    if (static_cast<long double>(guess) < x) {
        lo = guess;
        hi = std::nextafter(guess, std::numeric_limits<F>::infinity());
    } else {
        hi = guess;
        lo = std::nextafter(guess, -std::numeric_limits<F>::infinity());
    }
    switch (mode) {
    case Round::Up: return hi;
    case Round::Down: return lo;
    case Round::Zero: return x > 0 ? lo : hi;
    case Round::Nearest: break;
    }
    // Infinity stands for 2^emax when measuring the distance, the next power of two past the
    // largest finite value; its significand counts as even.
    const long double beyond = std::ldexp(1.0L, std::numeric_limits<F>::max_exponent);
    long double loV = std::isinf(lo) ? -beyond : lo;
    long double hiV = std::isinf(hi) ? beyond : hi;
    long double dLo = x - loV, dHi = hiV - x;
    if (dLo < dHi) return lo;
    if (dHi < dLo) return hi;
    auto odd = [](F v) { return std::isinf(v) ? false : (bits(v) & 1) != 0; };
    return odd(lo) ? hi : lo;
}

template float roundToFloat<float>(long double, Round);
template double roundToFloat<double>(long double, Round);

float saturate(float x)
{
    if (std::isnan(x)) return 0.0f;
    if (x < 0.0f) return 0.0f;
    if (x > 1.0f) return 1.0f;
    return x;
}

namespace {
template <typename F, typename U>
uint64_t ulpDistanceOf(F a, F b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
    // Map the bit patterns onto a line where adjacent values differ by one; -0 and +0 meet.
    auto line = [](F v) {
        U u = std::bit_cast<U>(v);
        constexpr U sign = U(1) << (sizeof(U) * 8 - 1);
        return (u & sign) ? -static_cast<__int128>(u & ~sign) : static_cast<__int128>(u);
    };
    __int128 d = line(a) - line(b);
    return static_cast<uint64_t>(d < 0 ? -d : d);
}
}  // namespace

uint64_t ulpDistance(float a, float b) { return ulpDistanceOf<float, uint32_t>(a, b); }
uint64_t ulpDistance(double a, double b) { return ulpDistanceOf<double, uint64_t>(a, b); }

}  // namespace ref
