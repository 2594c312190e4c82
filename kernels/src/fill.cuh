// Arrays filled from scalars, over the one-dimensional shape.
#pragma once

#include "elementops.cuh"
#include "grid.cuh"

namespace qxk {

template <class T>
__device__ void fillAll(T* out, T value, int n) {
    const unsigned long long i = elementIndex();
    if (!below(i, n)) return;
    out[i] = value;
}

// out[i] = base + i * increment, rounded after the product and after the sum (no fused
// multiply-add), as the host computes a colon range.
__device__ inline void colonFill(double* out, double base, double increment, int n) {
    const unsigned long long i = elementIndex();
    if (!below(i, n)) return;
    out[i] = __dadd_rn(base, __dmul_rn(double(i), increment));
}

}  // namespace qxk

// A real value is one parameter; a complex value is its real part and its imaginary part.
#define QXK_ENTRY_genericones_real(entry, T)                                       \
    extern "C" __global__ void entry(T* out, T value, int n) {                     \
        qxk::fillAll(out, value, n);                                               \
    }
#define QXK_ENTRY_genericones_complex(entry, T)                                    \
    extern "C" __global__ void entry(qxk::cplx<T>* out, T re, T im, int n) {       \
        qxk::fillAll(out, qxk::cplx<T>{re, im}, n);                                \
    }
#define QXK_ENTRY_intcolon(entry, T)                                               \
    extern "C" __global__ void entry(double* out, double base, double increment,   \
                                     int n) {                                      \
        qxk::colonFill(out, base, increment, n);                                   \
    }
