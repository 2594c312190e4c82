// The four element types of the BLAS routines and the OpenBLAS calls for each.
#pragma once

#include <cblas.h>

#include <complex>
#include <cstdint>

#include "cublas.h"

namespace cudaemu::blas {

// 'N', 'T' or 'C' in either case; false for anything else.
bool parseTranspose(char trans, CBLAS_TRANSPOSE& op);

// Rows of op(X) for an X that is rows-by-cols.
inline std::int64_t rowsOfOp(CBLAS_TRANSPOSE op, std::int64_t rows, std::int64_t cols)
{
    return op == CblasNoTrans ? rows : cols;
}

template <typename T>
struct Element;

template <>
struct Element<float> {
    using Arith = float;
    static Arith arith(float v) { return v; }
    static float from(Arith v) { return v; }
    static void gemm(CBLAS_TRANSPOSE ta, CBLAS_TRANSPOSE tb, int m, int n, int k, float alpha,
                     const float* a, int lda, const float* b, int ldb, float beta, float* c,
                     int ldc)
    {
        cblas_sgemm(CblasColMajor, ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
    }
    static void gemv(CBLAS_TRANSPOSE t, int m, int n, float alpha, const float* a, int lda,
                     const float* x, int incx, float beta, float* y, int incy)
    {
        cblas_sgemv(CblasColMajor, t, m, n, alpha, a, lda, x, incx, beta, y, incy);
    }
    static float dotu(int n, const float* x, int incx, const float* y, int incy)
    {
        return cblas_sdot(n, x, incx, y, incy);
    }
};

template <>
struct Element<double> {
    using Arith = double;
    static Arith arith(double v) { return v; }
    static double from(Arith v) { return v; }
    static void gemm(CBLAS_TRANSPOSE ta, CBLAS_TRANSPOSE tb, int m, int n, int k, double alpha,
                     const double* a, int lda, const double* b, int ldb, double beta, double* c,
                     int ldc)
    {
        cblas_dgemm(CblasColMajor, ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
    }
    static void gemv(CBLAS_TRANSPOSE t, int m, int n, double alpha, const double* a, int lda,
                     const double* x, int incx, double beta, double* y, int incy)
    {
        cblas_dgemv(CblasColMajor, t, m, n, alpha, a, lda, x, incx, beta, y, incy);
    }
    static double dotu(int n, const double* x, int incx, const double* y, int incy)
    {
        return cblas_ddot(n, x, incx, y, incy);
    }
};

template <>
struct Element<cuComplex> {
    using Arith = std::complex<float>;
    static Arith arith(cuComplex v) { return {v.x, v.y}; }
    static cuComplex from(Arith v) { return {v.real(), v.imag()}; }
    static void gemm(CBLAS_TRANSPOSE ta, CBLAS_TRANSPOSE tb, int m, int n, int k, cuComplex alpha,
                     const cuComplex* a, int lda, const cuComplex* b, int ldb, cuComplex beta,
                     cuComplex* c, int ldc)
    {
        cblas_cgemm(CblasColMajor, ta, tb, m, n, k, &alpha, a, lda, b, ldb, &beta, c, ldc);
    }
    static void gemv(CBLAS_TRANSPOSE t, int m, int n, cuComplex alpha, const cuComplex* a,
                     int lda, const cuComplex* x, int incx, cuComplex beta, cuComplex* y,
                     int incy)
    {
        cblas_cgemv(CblasColMajor, t, m, n, &alpha, a, lda, x, incx, &beta, y, incy);
    }
    static cuComplex dotu(int n, const cuComplex* x, int incx, const cuComplex* y, int incy)
    {
        cuComplex r{0.0f, 0.0f};
        cblas_cdotu_sub(n, x, incx, y, incy, &r);
        return r;
    }
};

template <>
struct Element<cuDoubleComplex> {
    using Arith = std::complex<double>;
    static Arith arith(cuDoubleComplex v) { return {v.x, v.y}; }
    static cuDoubleComplex from(Arith v) { return {v.real(), v.imag()}; }
    static void gemm(CBLAS_TRANSPOSE ta, CBLAS_TRANSPOSE tb, int m, int n, int k,
                     cuDoubleComplex alpha, const cuDoubleComplex* a, int lda,
                     const cuDoubleComplex* b, int ldb, cuDoubleComplex beta, cuDoubleComplex* c,
                     int ldc)
    {
        cblas_zgemm(CblasColMajor, ta, tb, m, n, k, &alpha, a, lda, b, ldb, &beta, c, ldc);
    }
    static void gemv(CBLAS_TRANSPOSE t, int m, int n, cuDoubleComplex alpha,
                     const cuDoubleComplex* a, int lda, const cuDoubleComplex* x, int incx,
                     cuDoubleComplex beta, cuDoubleComplex* y, int incy)
    {
        cblas_zgemv(CblasColMajor, t, m, n, &alpha, a, lda, x, incx, &beta, y, incy);
    }
    static cuDoubleComplex dotu(int n, const cuDoubleComplex* x, int incx,
                                const cuDoubleComplex* y, int incy)
    {
        cuDoubleComplex r{0.0, 0.0};
        cblas_zdotu_sub(n, x, incx, y, incy, &r);
        return r;
    }
};

}  // namespace cudaemu::blas
