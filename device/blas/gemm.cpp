#include "gemm.h"

#include <algorithm>

#include "blas_arguments.h"
#include "blas_status.h"
#include "device_range.h"

namespace cudaemu::blas {

template <typename T>
cublasStatus checkedGemm(char transa, char transb, std::int64_t m, std::int64_t n,
                         std::int64_t k, T alpha, const T* A, std::int64_t lda, const T* B,
                         std::int64_t ldb, T beta, T* C, std::int64_t ldc)
{
    CBLAS_TRANSPOSE opA, opB;
    if (!parseTranspose(transa, opA) || !parseTranspose(transb, opB) || m < 0 || n < 0 ||
        k < 0) {
        return CUBLAS_STATUS_INVALID_VALUE;
    }
    const std::int64_t rowsA = rowsOfOp(opA, m, k), colsA = rowsOfOp(opA, k, m);
    const std::int64_t rowsB = rowsOfOp(opB, k, n), colsB = rowsOfOp(opB, n, k);
    if (lda < std::max<std::int64_t>(1, rowsA) || ldb < std::max<std::int64_t>(1, rowsB) ||
        ldc < std::max<std::int64_t>(1, m)) {
        return CUBLAS_STATUS_INVALID_VALUE;
    }
    const bool noProduct = k == 0 || isZero(alpha);
    if (m == 0 || n == 0 || (noProduct && isOne(beta))) {
        return CUBLAS_STATUS_SUCCESS;
    }
    if (!fitInt({m, n, k, lda, ldb, ldc})) {
        return CUBLAS_STATUS_INVALID_VALUE;
    }
    T* c = libs::hostRangeAs<T>(C, libs::matrixBytes(m, n, ldc, sizeof(T)));
    if (c == nullptr) {
        return CUBLAS_STATUS_EXECUTION_FAILED;
    }
    if (noProduct) {
        for (std::int64_t j = 0; j < n; ++j) {
            scaleStrided(c + j * ldc, m, 1, beta);
        }
        return CUBLAS_STATUS_SUCCESS;
    }
    const T* a = libs::hostRangeAs<const T>(A, libs::matrixBytes(rowsA, colsA, lda, sizeof(T)));
    const T* b = libs::hostRangeAs<const T>(B, libs::matrixBytes(rowsB, colsB, ldb, sizeof(T)));
    if (a == nullptr || b == nullptr) {
        return CUBLAS_STATUS_EXECUTION_FAILED;
    }
    Element<T>::gemm(opA, opB, int(m), int(n), int(k), alpha, a, int(lda), b, int(ldb), beta, c,
                     int(ldc));
    return CUBLAS_STATUS_SUCCESS;
}

template cublasStatus checkedGemm<float>(char, char, std::int64_t, std::int64_t, std::int64_t,
                                         float, const float*, std::int64_t, const float*,
                                         std::int64_t, float, float*, std::int64_t);
template cublasStatus checkedGemm<double>(char, char, std::int64_t, std::int64_t, std::int64_t,
                                          double, const double*, std::int64_t, const double*,
                                          std::int64_t, double, double*, std::int64_t);

bool parseTranspose(char trans, CBLAS_TRANSPOSE& op)
{
    switch (trans) {
    case 'N': case 'n': op = CblasNoTrans; return true;
    case 'T': case 't': op = CblasTrans; return true;
    case 'C': case 'c': op = CblasConjTrans; return true;
    default: return false;
    }
}

}  // namespace cudaemu::blas

namespace {

template <typename T>
void gemmRoutine(char transa, char transb, int m, int n, int k, T alpha, const T* A, int lda,
                 const T* B, int ldb, T beta, T* C, int ldc)
{
    using namespace cudaemu::blas;
    if (enterRoutine()) {
        recordStatus(checkedGemm(transa, transb, m, n, k, alpha, A, lda, B, ldb, beta, C, ldc));
    }
}

}  // namespace

extern "C" {

void cublasSgemm(char transa, char transb, int m, int n, int k, float alpha, const float* A,
                 int lda, const float* B, int ldb, float beta, float* C, int ldc)
{
    gemmRoutine(transa, transb, m, n, k, alpha, A, lda, B, ldb, beta, C, ldc);
}

void cublasDgemm(char transa, char transb, int m, int n, int k, double alpha, const double* A,
                 int lda, const double* B, int ldb, double beta, double* C, int ldc)
{
    gemmRoutine(transa, transb, m, n, k, alpha, A, lda, B, ldb, beta, C, ldc);
}

void cublasCgemm(char transa, char transb, int m, int n, int k, cuComplex alpha,
                 const cuComplex* A, int lda, const cuComplex* B, int ldb, cuComplex beta,
                 cuComplex* C, int ldc)
{
    gemmRoutine(transa, transb, m, n, k, alpha, A, lda, B, ldb, beta, C, ldc);
}

void cublasZgemm(char transa, char transb, int m, int n, int k, cuDoubleComplex alpha,
                 const cuDoubleComplex* A, int lda, const cuDoubleComplex* B, int ldb,
                 cuDoubleComplex beta, cuDoubleComplex* C, int ldc)
{
    gemmRoutine(transa, transb, m, n, k, alpha, A, lda, B, ldb, beta, C, ldc);
}

}  // extern "C"
