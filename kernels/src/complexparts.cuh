// Real and imaginary parts, conjugates, and the interleaving of separate parts, over the
// one-dimensional shape. T is the real class of the parts.
#pragma once

#include "elementops.cuh"
#include "grid.cuh"

namespace qxk {

template <class T>
__device__ void realPart(T* out, const cplx<T>* in, int n) {
    const unsigned long long i = elementIndex();
    if (!below(i, n)) return;
    out[i] = in[i].re;
}

template <class T>
__device__ void imagPart(T* out, const cplx<T>* in, int n) {
    const unsigned long long i = elementIndex();
    if (!below(i, n)) return;
    out[i] = in[i].im;
}

// out and in may be the same storage.
template <class T>
__device__ void conjugateAll(cplx<T>* out, const cplx<T>* in, int n) {
    const unsigned long long i = elementIndex();
    if (!below(i, n)) return;
    out[i] = conjugate(in[i]);
}

// A flagged part supplies its element 0 to every output element.
template <class T>
__device__ void interleave(cplx<T>* out, const T* re, unsigned char reIsScalar, const T* im,
                           unsigned char imIsScalar, int n) {
    const unsigned long long i = elementIndex();
    if (!below(i, n)) return;
    out[i] = cplx<T>{re[reIsScalar ? 0 : i], im[imIsScalar ? 0 : i]};
}

template <class T>
__device__ void deinterleave(T* re, T* im, const cplx<T>* src, int n) {
    const unsigned long long i = elementIndex();
    if (!below(i, n)) return;
    const cplx<T> v = src[i];
    re[i] = v.re;
    im[i] = v.im;
}

}  // namespace qxk

#define QXK_ENTRY_real(entry, T)                                                             \
    extern "C" __global__ void entry(T* out, const qxk::cplx<T>* in, int n) {                \
        qxk::realPart(out, in, n);                                                           \
    }
#define QXK_ENTRY_imag(entry, T)                                                             \
    extern "C" __global__ void entry(T* out, const qxk::cplx<T>* in, int n) {                \
        qxk::imagPart(out, in, n);                                                           \
    }
#define QXK_ENTRY_conj(entry, C)                                                             \
    extern "C" __global__ void entry(C* out, const C* in, int n) {                           \
        qxk::conjugateAll(out, in, n);                                                       \
    }
#define QXK_ENTRY_complex(entry, T)                                                          \
    extern "C" __global__ void entry(qxk::cplx<T>* out, const T* re, unsigned char reIsScalar, \
                                     const T* im, unsigned char imIsScalar, int n) {         \
        qxk::interleave(out, re, reIsScalar, im, imIsScalar, n);                             \
    }
#define QXK_ENTRY_decomplex(entry, T)                                                        \
    extern "C" __global__ void entry(T* re, T* im, const qxk::cplx<T>* src, int n) {         \
        qxk::deinterleave(re, im, src, n);                                                   \
    }
