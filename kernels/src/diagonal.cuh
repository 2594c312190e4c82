// Diagonals over the one-dimensional shape: element i of the k-th diagonal of a column-major
// matrix with `rows` rows lies at row i + max(0, -k), column i + max(0, k).
#pragma once

#include "elementops.cuh"
#include "grid.cuh"

namespace qxk {

__device__ inline unsigned long long diagonalOffset(unsigned long long i, unsigned long long rows,
                                                    long long k) {
    const unsigned long long row = i + (k < 0 ? 0ull - (unsigned long long)k : 0ull);
    const unsigned long long col = i + (k > 0 ? (unsigned long long)k : 0ull);
    return row + col * rows;
}

// The vector's elements onto the k-th diagonal of a zero-filled matrix.
template <class T>
__device__ void diagVectorToMatrix(T* matrix, const T* vector, unsigned long long rows, long long k,
                                   int n) {
    const unsigned long long i = elementIndex();
    if (!below(i, n)) return;
    matrix[diagonalOffset(i, rows, k)] = vector[i];
}

// The k-th diagonal of the matrix into the vector.
template <class T>
__device__ void diagMatrixToVector(const T* matrix, T* vector, unsigned long long rows, long long k,
                                   int n) {
    const unsigned long long i = elementIndex();
    if (!below(i, n)) return;
    vector[i] = matrix[diagonalOffset(i, rows, k)];
}

// Ones on the main diagonal of a zero-filled matrix; n = min(rows, cols).
template <class T>
__device__ void eye(T* dst, unsigned long long rows, int n) {
    const unsigned long long i = elementIndex();
    if (!below(i, n)) return;
    dst[i + i * rows] = oneOf<T>();
}

}  // namespace qxk

#define QXK_ENTRY_diagvectomat(entry, T)                                                   \
    extern "C" __global__ void entry(T* matrix, const T* vector, unsigned long long rows,  \
                                     long long k, int n) {                                 \
        qxk::diagVectorToMatrix(matrix, vector, rows, k, n);                               \
    }
#define QXK_ENTRY_diagmattovec(entry, T)                                                   \
    extern "C" __global__ void entry(const T* matrix, T* vector, unsigned long long rows,  \
                                     long long k, int n) {                                 \
        qxk::diagMatrixToVector(matrix, vector, rows, k, n);                               \
    }
#define QXK_ENTRY_eye(entry, T)                                                            \
    extern "C" __global__ void entry(T* dst, unsigned long long rows, int n) {             \
        qxk::eye(dst, rows, n);                                                            \
    }
