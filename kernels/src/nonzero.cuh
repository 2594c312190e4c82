// Element tests over the one-dimensional shape, writing a logical array of the input's shape.
#pragma once

#include "elementops.cuh"
#include "grid.cuh"

namespace qxk {

// out[i] = 1 when in[i] is not zero; NaN counts as not zero.
template <class T>
__device__ void isNotZero(bool* out, const T* in, int n) {
    const unsigned long long i = elementIndex();
    if (!below(i, n)) return;
    out[i] = !isZero(in[i]);
}

// out[i] = 1 when in[i] is neither zero nor NaN.
template <class T>
__device__ void isNeitherZeroNorNaNAt(bool* out, const T* in, int n) {
    const unsigned long long i = elementIndex();
    if (!below(i, n)) return;
    out[i] = isNeitherZeroNorNaN(in[i]);
}

}  // namespace qxk

#define QXK_ENTRY_isnotzero(entry, T)                                          \
    extern "C" __global__ void entry(bool* out, const T* in, int n) {          \
        qxk::isNotZero(out, in, n);                                            \
    }
#define QXK_ENTRY_isneitherzeronornan(entry, T)                                \
    extern "C" __global__ void entry(bool* out, const T* in, int n) {          \
        qxk::isNeitherZeroNorNaNAt(out, in, n);                                \
    }
