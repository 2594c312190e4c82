// Helpers shared by the BLAS routines: size narrowing and in-library scaling of results.
#pragma once

#include <climits>
#include <cstdint>
#include <initializer_list>

#include "blas_element.h"

namespace cudaemu::blas {

inline bool fitInt(std::initializer_list<std::int64_t> values)
{
    for (std::int64_t v : values) {
        if (v < INT_MIN || v > INT_MAX) {
            return false;
        }
    }
    return true;
}

template <typename T>
bool isZero(T v)
{
    return Element<T>::arith(v) == typename Element<T>::Arith(0);
}

template <typename T>
bool isOne(T v)
{
    return Element<T>::arith(v) == typename Element<T>::Arith(1);
}

// x[i * inc] *= beta for n elements (inc > 0); beta zero writes zeros without reading x, as BLAS
// defines it.
template <typename T>
void scaleStrided(T* x, std::int64_t n, std::int64_t inc, T beta)
{
    const auto b = Element<T>::arith(beta);
    const bool zero = isZero(beta);
    for (std::int64_t i = 0; i < n; ++i) {
        T& e = x[i * inc];
        e = zero ? Element<T>::from(typename Element<T>::Arith(0)) : Element<T>::from(b * Element<T>::arith(e));
    }
}

}  // namespace cudaemu::blas
