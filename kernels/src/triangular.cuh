// Triangular parts and the block copy, over the two-dimensional shape. Each output element depends
// only on the same element of the source, so dst and src may be the same storage.
#pragma once

#include "elementops.cuh"
#include "grid.cuh"

namespace qxk {

enum class Triangle { Upper, Lower, LowerUnitDiagonal };

template <Triangle Part, class T>
__device__ void triangular(T* dst, const T* src, int k, int rows, int cols) {
    const unsigned long long r = matrixRow(), c = matrixCol();
    if (!inMatrix(r, c, rows, cols)) return;
    const unsigned long long at = r + c * (unsigned long long)rows;
    const long long offset = (long long)c - (long long)r;  // which diagonal the element is on
    T value;
    if constexpr (Part == Triangle::Upper) {
        value = offset >= k ? src[at] : zeroOf<T>();
    } else if constexpr (Part == Triangle::Lower) {
        value = offset <= k ? src[at] : zeroOf<T>();
    } else {
        value = offset < 0 ? src[at] : (offset == 0 ? oneOf<T>() : zeroOf<T>());
    }
    dst[at] = value;
}

template <class T>
__device__ void copyMatrix(T* dst, const T* src, int dstLd, int srcLd, int rows, int cols) {
    const unsigned long long r = matrixRow(), c = matrixCol();
    if (!inMatrix(r, c, rows, cols)) return;
    dst[r + c * (unsigned long long)dstLd] = src[r + c * (unsigned long long)srcLd];
}

}  // namespace qxk

#define QXK_TRIANGULAR_ENTRY(entry, PART, T)                                               \
    extern "C" __global__ void entry(T* dst, const T* src, int k, int rows, int cols) {    \
        qxk::triangular<qxk::Triangle::PART>(dst, src, k, rows, cols);                     \
    }
#define QXK_ENTRY_triu(entry, T) QXK_TRIANGULAR_ENTRY(entry, Upper, T)
#define QXK_ENTRY_tril(entry, T) QXK_TRIANGULAR_ENTRY(entry, Lower, T)
#define QXK_ENTRY_triloneondiag(entry, T) QXK_TRIANGULAR_ENTRY(entry, LowerUnitDiagonal, T)
#define QXK_ENTRY_copymatrix(entry, T)                                                       \
    extern "C" __global__ void entry(T* dst, const T* src, int dstLd, int srcLd, int rows,   \
                                     int cols) {                                             \
        qxk::copyMatrix(dst, src, dstLd, srcLd, rows, cols);                                 \
    }
