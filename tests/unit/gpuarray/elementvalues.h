// Element values of every class held exactly as long double (64-bit mantissa: every integer of
// the 64-bit classes and every single and double value), their bytes, and the reference
// conversions between classes that the device results are checked against.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "qx.h"

namespace gputest {

using Real = long double;

struct ClassTraits {
    qxClassID id;
    const char* name;
    size_t size;
    bool isFloat;
    Real min;
    Real max;
};

inline const std::vector<ClassTraits>& realClasses()
{
    static const std::vector<ClassTraits> classes = {
        {qxLOGICAL_CLASS, "logical", 1, false, 0, 1},
        {qxDOUBLE_CLASS, "double", 8, true, 0, 0},
        {qxSINGLE_CLASS, "single", 4, true, 0, 0},
        {qxINT8_CLASS, "int8", 1, false, -128, 127},
        {qxUINT8_CLASS, "uint8", 1, false, 0, 255},
        {qxINT16_CLASS, "int16", 2, false, -32768, 32767},
        {qxUINT16_CLASS, "uint16", 2, false, 0, 65535},
        {qxINT32_CLASS, "int32", 4, false, -2147483648.0L, 2147483647.0L},
        {qxUINT32_CLASS, "uint32", 4, false, 0, 4294967295.0L},
        {qxINT64_CLASS, "int64", 8, false, -9223372036854775808.0L, 9223372036854775807.0L},
        {qxUINT64_CLASS, "uint64", 8, false, 0, 18446744073709551615.0L},
    };
    return classes;
}

// The classes that have complex arrays (all but logical).
inline std::vector<ClassTraits> numericClasses()
{
    std::vector<ClassTraits> classes(realClasses().begin() + 1, realClasses().end());
    return classes;
}

inline const ClassTraits& traitsOf(qxClassID id)
{
    for (const ClassTraits& t : realClasses()) {
        if (t.id == id) {
            return t;
        }
    }
    throw std::runtime_error("no traits for class");
}

// The value the class holds for v by the host's conversion rules: floating classes round to
// their precision (beyond single's range to infinity), integers round half away from zero and
// saturate (NaN gives 0), logical is 1 for anything not zero.
inline Real toClass(Real v, qxClassID target)
{
    const ClassTraits& t = traitsOf(target);
    if (target == qxDOUBLE_CLASS) {
        return static_cast<double>(v);
    }
    if (target == qxSINGLE_CLASS) {
        return static_cast<float>(v);
    }
    if (std::isnan(v)) {
        return 0;
    }
    if (target == qxLOGICAL_CLASS) {
        return v != 0 ? 1 : 0;
    }
    Real r = std::round(v);
    if (r == 0) {
        r = 0;  // integers have no negative zero
    }
    return r < t.min ? t.min : (r > t.max ? t.max : r);
}

inline void encode(qxClassID cls, Real v, void* dst)
{
    switch (cls) {
    case qxLOGICAL_CLASS: { const uint8_t x = v != 0; std::memcpy(dst, &x, 1); break; }
    case qxDOUBLE_CLASS: { const double x = static_cast<double>(v); std::memcpy(dst, &x, 8); break; }
    case qxSINGLE_CLASS: { const float x = static_cast<float>(v); std::memcpy(dst, &x, 4); break; }
    case qxINT8_CLASS: { const int8_t x = static_cast<int8_t>(v); std::memcpy(dst, &x, 1); break; }
    case qxUINT8_CLASS: { const uint8_t x = static_cast<uint8_t>(v); std::memcpy(dst, &x, 1); break; }
    case qxINT16_CLASS: { const int16_t x = static_cast<int16_t>(v); std::memcpy(dst, &x, 2); break; }
    case qxUINT16_CLASS: { const uint16_t x = static_cast<uint16_t>(v); std::memcpy(dst, &x, 2); break; }
    case qxINT32_CLASS: { const int32_t x = static_cast<int32_t>(v); std::memcpy(dst, &x, 4); break; }
    case qxUINT32_CLASS: { const uint32_t x = static_cast<uint32_t>(v); std::memcpy(dst, &x, 4); break; }
    case qxINT64_CLASS: { const int64_t x = static_cast<int64_t>(v); std::memcpy(dst, &x, 8); break; }
    case qxUINT64_CLASS: { const uint64_t x = static_cast<uint64_t>(v); std::memcpy(dst, &x, 8); break; }
    default: throw std::runtime_error("no encoding for class");
    }
}

inline Real decode(qxClassID cls, const void* src)
{
    switch (cls) {
    case qxLOGICAL_CLASS: { uint8_t x; std::memcpy(&x, src, 1); return x; }
    case qxDOUBLE_CLASS: { double x; std::memcpy(&x, src, 8); return x; }
    case qxSINGLE_CLASS: { float x; std::memcpy(&x, src, 4); return x; }
    case qxINT8_CLASS: { int8_t x; std::memcpy(&x, src, 1); return x; }
    case qxUINT8_CLASS: { uint8_t x; std::memcpy(&x, src, 1); return x; }
    case qxINT16_CLASS: { int16_t x; std::memcpy(&x, src, 2); return x; }
    case qxUINT16_CLASS: { uint16_t x; std::memcpy(&x, src, 2); return x; }
    case qxINT32_CLASS: { int32_t x; std::memcpy(&x, src, 4); return x; }
    case qxUINT32_CLASS: { uint32_t x; std::memcpy(&x, src, 4); return x; }
    case qxINT64_CLASS: { int64_t x; std::memcpy(&x, src, 8); return x; }
    case qxUINT64_CLASS: { uint64_t x; std::memcpy(&x, src, 8); return x; }
    default: throw std::runtime_error("no decoding for class");
    }
}

// Equal values, NaN matching NaN and the sign of a zero counting.
inline bool sameValue(Real a, Real b)
{
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    return a == b && std::signbit(a) == std::signbit(b);
}

inline std::string text(Real v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.21Lg", v);
    return buf;
}

// n test values for class cls: special values first (starting at offset), then random values
// of every magnitude, each held as the class holds it.
inline std::vector<Real> testValues(qxClassID cls, size_t n, size_t offset, uint64_t seed)
{
    static const std::vector<Real> specials = {
        NAN, INFINITY, -INFINITY, -0.0L, 0.0L, 0.5L, -0.5L, 1.5L, 2.5L, -2.5L, 3.49L, 127, 128,
        -128, -129, 127.5L, -128.5L, 255, 255.5L, 256, 32767.5L, -32768.5L, 65535.5L,
        2147483647.5L, -2147483648.5L, 4294967295.5L, 4294967296.0L, 9007199254740993.0L,
        -9223372036854775808.0L, 9223372036854775807.0L, 9223372036854775808.0L,
        18446744073709551615.0L, 1e20L, -1e20L, 3.4028235677973366e38L, 3.5e38L, 1e300L, -1e300L,
        1e-40L, 1e-320L, 0.1L, -7.75L};
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> exponent(-3.0, 20.0);
    std::vector<Real> values;
    for (size_t i = 0; i < n; ++i) {
        Real v;
        if (i < specials.size()) {
            v = specials[(i + offset) % specials.size()];
        } else {
            const Real magnitude = std::pow(10.0L, static_cast<Real>(exponent(random)));
            v = (random() & 1) ? magnitude : -magnitude;
        }
        values.push_back(toClass(v, cls));
    }
    return values;
}

}  // namespace gputest
