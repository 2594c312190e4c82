// Matrix-vector products of the legacy interface.
#include <algorithm>
#include <cstdlib>

#include "blas_arguments.h"
#include "blas_status.h"
#include "device_range.h"

namespace cudaemu::blas {
namespace {

template <typename T>
cublasStatus checkedGemv(char trans, int m, int n, T alpha, const T* A, int lda, const T* x,
                         int incx, T beta, T* y, int incy)
{
    CBLAS_TRANSPOSE op;
    if (!parseTranspose(trans, op) || m < 0 || n < 0 || lda < std::max(1, m) || incx == 0 ||
        incy == 0) {
        return CUBLAS_STATUS_INVALID_VALUE;
    }
    if (m == 0 || n == 0 || (isZero(alpha) && isOne(beta))) {
        return CUBLAS_STATUS_SUCCESS;
    }
    const int lengthX = op == CblasNoTrans ? n : m;
    const int lengthY = op == CblasNoTrans ? m : n;
    T* yHost = libs::hostRangeAs<T>(y, libs::vectorBytes(lengthY, incy, sizeof(T)));
    if (yHost == nullptr) {
        return CUBLAS_STATUS_EXECUTION_FAILED;
    }
    if (isZero(alpha)) {
        scaleStrided(yHost, lengthY, std::abs(std::int64_t(incy)), beta);
        return CUBLAS_STATUS_SUCCESS;
    }
    const T* aHost = libs::hostRangeAs<const T>(A, libs::matrixBytes(m, n, lda, sizeof(T)));
    const T* xHost = libs::hostRangeAs<const T>(x, libs::vectorBytes(lengthX, incx, sizeof(T)));
    if (aHost == nullptr || xHost == nullptr) {
        return CUBLAS_STATUS_EXECUTION_FAILED;
    }
    Element<T>::gemv(op, m, n, alpha, aHost, lda, xHost, incx, beta, yHost, incy);
    return CUBLAS_STATUS_SUCCESS;
}

template <typename T>
void gemvRoutine(char trans, int m, int n, T alpha, const T* A, int lda, const T* x, int incx,
                 T beta, T* y, int incy)
{
    if (enterRoutine()) {
        recordStatus(checkedGemv(trans, m, n, alpha, A, lda, x, incx, beta, y, incy));
    }
}

}  // namespace
}  // namespace cudaemu::blas

using cudaemu::blas::gemvRoutine;

extern "C" {

void cublasSgemv(char trans, int m, int n, float alpha, const float* A, int lda, const float* x,
                 int incx, float beta, float* y, int incy)
{
    gemvRoutine(trans, m, n, alpha, A, lda, x, incx, beta, y, incy);
}

void cublasDgemv(char trans, int m, int n, double alpha, const double* A, int lda,
                 const double* x, int incx, double beta, double* y, int incy)
{
    gemvRoutine(trans, m, n, alpha, A, lda, x, incx, beta, y, incy);
}

void cublasCgemv(char trans, int m, int n, cuComplex alpha, const cuComplex* A, int lda,
                 const cuComplex* x, int incx, cuComplex beta, cuComplex* y, int incy)
{
    gemvRoutine(trans, m, n, alpha, A, lda, x, incx, beta, y, incy);
}

void cublasZgemv(char trans, int m, int n, cuDoubleComplex alpha, const cuDoubleComplex* A,
                 int lda, const cuDoubleComplex* x, int incx, cuDoubleComplex beta,
                 cuDoubleComplex* y, int incy)
{
    gemvRoutine(trans, m, n, alpha, A, lda, x, incx, beta, y, incy);
}

}  // extern "C"
