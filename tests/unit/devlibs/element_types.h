// The four element types of the library tests, as complex<double> for reference computations.
#pragma once

#include <complex>
#include <random>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "cublas.h"

namespace devlibs_test {

using Ref = std::complex<double>;

// The element types of a typed test over all four.
using ElementTypes = ::testing::Types<float, double, cuComplex, cuDoubleComplex>;

inline Ref toRef(float v) { return v; }
inline Ref toRef(double v) { return v; }
inline Ref toRef(cuComplex v) { return {v.x, v.y}; }
inline Ref toRef(cuDoubleComplex v) { return {v.x, v.y}; }

template <typename T>
T fromRef(Ref v);
template <> inline float fromRef<float>(Ref v) { return float(v.real()); }
template <> inline double fromRef<double>(Ref v) { return v.real(); }
template <> inline cuComplex fromRef<cuComplex>(Ref v) { return {float(v.real()), float(v.imag())}; }
template <> inline cuDoubleComplex fromRef<cuDoubleComplex>(Ref v) { return {v.real(), v.imag()}; }

template <typename T>
bool complexType()
{
    return std::is_same_v<T, cuComplex> || std::is_same_v<T, cuDoubleComplex>;
}

template <typename T>
double tolerance()
{
    return std::is_same_v<T, float> || std::is_same_v<T, cuComplex> ? 1e-4 : 1e-12;
}

// Values with small integer parts so single-precision products stay close to exact.
template <typename T>
std::vector<T> randomValues(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(-8, 8);
    std::vector<T> v(n);
    for (T& e : v) {
        e = fromRef<T>(complexType<T>() ? Ref(d(gen) / 4.0, d(gen) / 4.0) : Ref(d(gen) / 4.0));
    }
    return v;
}

}  // namespace devlibs_test
