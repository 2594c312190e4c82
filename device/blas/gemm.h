// Checked general matrix product on device memory, shared by the BLAS and LU libraries.
#pragma once

#include <cstdint>

#include "cublas.h"

namespace cudaemu::blas {

// C = alpha op(A) op(B) + beta C with the argument checks of the legacy interface, sizes as
// 64-bit values checked before they are narrowed for OpenBLAS. Returns the routine's status:
// CUBLAS_STATUS_INVALID_VALUE for a bad argument, CUBLAS_STATUS_EXECUTION_FAILED for a matrix
// that does not lie inside a live device allocation.
template <typename T>
cublasStatus checkedGemm(char transa, char transb, std::int64_t m, std::int64_t n,
                         std::int64_t k, T alpha, const T* A, std::int64_t lda, const T* B,
                         std::int64_t ldb, T beta, T* C, std::int64_t ldc);

extern template cublasStatus checkedGemm<float>(char, char, std::int64_t, std::int64_t,
                                                std::int64_t, float, const float*, std::int64_t,
                                                const float*, std::int64_t, float, float*,
                                                std::int64_t);
extern template cublasStatus checkedGemm<double>(char, char, std::int64_t, std::int64_t,
                                                 std::int64_t, double, const double*,
                                                 std::int64_t, const double*, std::int64_t,
                                                 double, double*, std::int64_t);

}  // namespace cudaemu::blas
