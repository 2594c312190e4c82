// Transposes over the two-dimensional shape: rows and cols are those of the source.
#pragma once

#include "elementops.cuh"
#include "grid.cuh"

namespace qxk {

template <bool Conjugate, class T>
__device__ inline T maybeConjugate(T x) {
    if constexpr (Conjugate) return conjugate(x); else return x;
}

// dst (cols x rows) element (c, r) = src element (r, c), through a shared tile so that reads and
// writes both run along columns.
template <bool Conjugate, class T>
__device__ void transposeTiled(T* dst, const T* src, int rows, int cols) {
    __shared__ T tile[kTile][kTile + 1];
    const unsigned tx = threadIdx.x, ty = threadIdx.y;
    const bool inTile = tx < kTile && ty < kTile;
    const unsigned long long r0 = (unsigned long long)blockIdx.x * kTile;
    const unsigned long long c0 = (unsigned long long)blockIdx.y * kTile;
    if (inTile && inMatrix(r0 + tx, c0 + ty, rows, cols)) {
        tile[ty][tx] = src[(r0 + tx) + (c0 + ty) * (unsigned long long)rows];
    }
    __syncthreads();
    // This thread writes dst row c0 + tx (a source column), dst column r0 + ty (a source row).
    if (inTile && inMatrix(r0 + ty, c0 + tx, rows, cols)) {
        dst[(c0 + tx) + (r0 + ty) * (unsigned long long)cols] = maybeConjugate<Conjugate>(tile[tx][ty]);
    }
}

// The square matrix in data transposed in place: the thread of (r, c) above the diagonal exchanges
// (r, c) and (c, r); a conjugating transpose also conjugates the diagonal.
template <bool Conjugate, class T>
__device__ void transposeInPlace(T* data, int rows, int cols) {
    const unsigned long long r = matrixRow(), c = matrixCol();
    const int n = rows < cols ? rows : cols;
    if (!inMatrix(r, c, n, n) || r > c) return;
    const unsigned long long ld = (unsigned long long)rows;
    if (r == c) {
        if constexpr (Conjugate) data[r + c * ld] = conjugate(data[r + c * ld]);
        return;
    }
    const T upper = data[r + c * ld];
    const T lower = data[c + r * ld];
    data[r + c * ld] = maybeConjugate<Conjugate>(lower);
    data[c + r * ld] = maybeConjugate<Conjugate>(upper);
}

}  // namespace qxk

#define QXK_ENTRY_transpose16(entry, T)                                              \
    extern "C" __global__ void entry(T* dst, const T* src, int rows, int cols) {     \
        qxk::transposeTiled<false>(dst, src, rows, cols);                            \
    }
#define QXK_ENTRY_ctranspose16(entry, T)                                             \
    extern "C" __global__ void entry(T* dst, const T* src, int rows, int cols) {     \
        qxk::transposeTiled<true>(dst, src, rows, cols);                             \
    }
#define QXK_ENTRY_inplacetranspose16(entry, T)                                       \
    extern "C" __global__ void entry(T* data, int rows, int cols) {                  \
        qxk::transposeInPlace<false>(data, rows, cols);                              \
    }
#define QXK_ENTRY_inplacectranspose16(entry, T)                                      \
    extern "C" __global__ void entry(T* data, int rows, int cols) {                  \
        qxk::transposeInPlace<true>(data, rows, cols);                               \
    }
