// Dot products, norms and extreme-value indices of the legacy interface.
#include "blas_arguments.h"
#include "blas_status.h"
#include "device_range.h"

namespace cudaemu::blas {
namespace {

template <typename T>
T dotRoutine(int n, const T* x, int incx, const T* y, int incy)
{
    const T zero = Element<T>::from(typename Element<T>::Arith(0));
    if (!enterRoutine() || n <= 0) {
        return zero;
    }
    const T* xHost = libs::hostRangeAs<const T>(x, libs::vectorBytes(n, incx, sizeof(T)));
    const T* yHost = libs::hostRangeAs<const T>(y, libs::vectorBytes(n, incy, sizeof(T)));
    if (xHost == nullptr || yHost == nullptr) {
        recordStatus(CUBLAS_STATUS_EXECUTION_FAILED);
        return zero;
    }
    return Element<T>::dotu(n, xHost, incx, yHost, incy);
}

// Shared frame of the routines that read one vector with a positive increment and return 0 for
// an empty one.
template <typename R, typename T, typename Compute>
R vectorReduction(int n, const T* x, int incx, Compute compute)
{
    if (!enterRoutine() || n <= 0 || incx <= 0) {
        return R(0);
    }
    const T* xHost = libs::hostRangeAs<const T>(x, libs::vectorBytes(n, incx, sizeof(T)));
    if (xHost == nullptr) {
        recordStatus(CUBLAS_STATUS_EXECUTION_FAILED);
        return R(0);
    }
    return compute(xHost);
}

// cblas index routines count from 0; the legacy interface from 1.
template <typename T, typename Index>
int indexRoutine(int n, const T* x, int incx, Index index)
{
    return vectorReduction<int>(n, x, incx,
                                [&](const T* h) { return int(index(n, h, incx)) + 1; });
}

}  // namespace
}  // namespace cudaemu::blas

using cudaemu::blas::dotRoutine;
using cudaemu::blas::indexRoutine;
using cudaemu::blas::vectorReduction;

extern "C" {

float cublasSdot(int n, const float* x, int incx, const float* y, int incy)
{
    return dotRoutine(n, x, incx, y, incy);
}

double cublasDdot(int n, const double* x, int incx, const double* y, int incy)
{
    return dotRoutine(n, x, incx, y, incy);
}

cuComplex cublasCdotu(int n, const cuComplex* x, int incx, const cuComplex* y, int incy)
{
    return dotRoutine(n, x, incx, y, incy);
}

cuDoubleComplex cublasZdotu(int n, const cuDoubleComplex* x, int incx, const cuDoubleComplex* y,
                            int incy)
{
    return dotRoutine(n, x, incx, y, incy);
}

float cublasSnrm2(int n, const float* x, int incx)
{
    return vectorReduction<float>(n, x, incx,
                                  [&](const float* h) { return cblas_snrm2(n, h, incx); });
}

double cublasDnrm2(int n, const double* x, int incx)
{
    return vectorReduction<double>(n, x, incx,
                                   [&](const double* h) { return cblas_dnrm2(n, h, incx); });
}

int cublasIsamax(int n, const float* x, int incx)
{
    return indexRoutine(n, x, incx, cblas_isamax);
}

int cublasIdamax(int n, const double* x, int incx)
{
    return indexRoutine(n, x, incx, cblas_idamax);
}

int cublasIsamin(int n, const float* x, int incx)
{
    return indexRoutine(n, x, incx, cblas_isamin);
}

int cublasIdamin(int n, const double* x, int incx)
{
    return indexRoutine(n, x, incx, cblas_idamin);
}

}  // extern "C"
