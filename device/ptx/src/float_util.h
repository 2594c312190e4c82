// Floating-point helpers: flush to zero, saturation, rounding-mode scopes, half precision.
#pragma once

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ptx::ir {

// Rounding modes as decoded: 0 nearest even, 1 toward zero, 2 down, 3 up.
enum Rounding : int { kRn = 0, kRz = 1, kRm = 2, kRp = 3 };

inline int fenvMode(int r) {
    switch (r) {
        case kRz: return FE_TOWARDZERO;
        case kRm: return FE_DOWNWARD;
        case kRp: return FE_UPWARD;
        default: return FE_TONEAREST;
    }
}

// Switches the rounding mode for the lifetime of the scope; nearest costs nothing.
template <int R>
struct RoundingScope {
    int saved = 0;
    RoundingScope() {
        if constexpr (R != kRn) {
            saved = std::fegetround();
            std::fesetround(fenvMode(R));
        }
    }
    ~RoundingScope() {
        if constexpr (R != kRn) std::fesetround(saved);
    }
};

inline float ftz(float x) { return std::fabs(x) < FLT_MIN ? std::copysign(0.0f, x) : x; }
inline double ftz(double x) { return x; }
template <class T>
inline T saturate(T x) { return x > T(1) ? T(1) : (x > T(0) ? x : T(0)); }

inline uint32_t bitsOf(float f) { uint32_t b; std::memcpy(&b, &f, 4); return b; }
inline uint64_t bitsOf(double f) { uint64_t b; std::memcpy(&b, &f, 8); return b; }
inline float floatOf(uint32_t b) { float f; std::memcpy(&f, &b, 4); return f; }
inline double doubleOf(uint64_t b) { double f; std::memcpy(&f, &b, 8); return f; }

template <class T> inline T canonicalNaN();
template <> inline float canonicalNaN<float>() { return floatOf(0x7FFFFFFFu); }
template <> inline double canonicalNaN<double>() { return doubleOf(0x7FFFFFFFFFFFFFFFull); }

// IEEE half precision <-> float. Narrowing rounds in mode r.
inline float halfToFloat(uint16_t h) {
    uint32_t sign = uint32_t(h >> 15) << 31;
    uint32_t exp = (h >> 10) & 0x1F;
    uint32_t man = h & 0x3FF;
    if (exp == 0x1F) return floatOf(sign | 0x7F800000u | (man << 13));
    if (exp == 0) {
        float v = std::ldexp(float(man), -24);
        return sign ? -v : v;
    }
    return floatOf(sign | ((exp + 112) << 23) | (man << 13));
}

inline uint16_t floatToHalf(double f, int r) {
    uint64_t b = bitsOf(f);
    uint16_t sign = uint16_t((b >> 48) & 0x8000);
    if (std::isnan(f)) return uint16_t(sign | 0x7E00 | ((b >> 42) & 0x3FF));
    double a = std::fabs(f);
    bool neg = sign != 0;
    // Round |f| to a multiple of the half ulp at its binade, in mode r applied to the signed value.
    auto roundTo = [&](double x, double q) {
        double t = x / q;  // exact: q is a power of two
        double fl = std::floor(t);
        double rem = t - fl;
        double k;
        switch (r) {
            case kRz: k = fl; break;
            case kRm: k = neg ? (rem > 0 ? fl + 1 : fl) : fl; break;
            case kRp: k = neg ? fl : (rem > 0 ? fl + 1 : fl); break;
            default:
                if (rem > 0.5) k = fl + 1;
                else if (rem < 0.5) k = fl;
                else k = std::fmod(fl, 2.0) == 0 ? fl : fl + 1;
        }
        return k * q;
    };
    if (std::isinf(f)) return uint16_t(sign | 0x7C00);
    double q;
    if (a < std::ldexp(1.0, -14)) q = std::ldexp(1.0, -24);
    else q = std::ldexp(1.0, std::ilogb(a) - 10);
    double v = roundTo(a, q);
    const double maxHalf = 65504.0;
    if (v > maxHalf) {
        bool toInf = r == kRn || (r == kRp && !neg) || (r == kRm && neg);
        return uint16_t(sign | (toInf ? 0x7C00 : 0x7BFF));
    }
    if (v == 0) return sign;
    int e = std::ilogb(v);
    if (e < -14) return uint16_t(sign | uint16_t(v / std::ldexp(1.0, -24)));
    uint32_t man = uint32_t(v / std::ldexp(1.0, e - 10)) - 1024;
    return uint16_t(sign | uint16_t((e + 15) << 10) | uint16_t(man));
}

}  // namespace ptx::ir
