// LAPACK's LU routines for the element types of the LU library.
#pragma once

#include <complex>

#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <lapack.h>

#include "cublas.h"

namespace cudaemu::magma {

template <typename T>
struct Lapack;

template <>
struct Lapack<float> {
    static void getrf(int m, int n, float* a, int lda, int* ipiv, int& info)
    {
        LAPACK_sgetrf(&m, &n, a, &lda, ipiv, &info);
    }
    static void getrs(char trans, int n, int nrhs, const float* a, int lda, const int* ipiv,
                      float* b, int ldb, int& info)
    {
        LAPACK_sgetrs(&trans, &n, &nrhs, a, &lda, ipiv, b, &ldb, &info);
    }
};

template <>
struct Lapack<double> {
    static void getrf(int m, int n, double* a, int lda, int* ipiv, int& info)
    {
        LAPACK_dgetrf(&m, &n, a, &lda, ipiv, &info);
    }
    static void getrs(char trans, int n, int nrhs, const double* a, int lda, const int* ipiv,
                      double* b, int ldb, int& info)
    {
        LAPACK_dgetrs(&trans, &n, &nrhs, a, &lda, ipiv, b, &ldb, &info);
    }
};

template <>
struct Lapack<cuFloatComplex> {
    static void getrf(int m, int n, cuFloatComplex* a, int lda, int* ipiv, int& info)
    {
        LAPACK_cgetrf(&m, &n, reinterpret_cast<lapack_complex_float*>(a), &lda, ipiv, &info);
    }
};

template <>
struct Lapack<cuDoubleComplex> {
    static void getrf(int m, int n, cuDoubleComplex* a, int lda, int* ipiv, int& info)
    {
        LAPACK_zgetrf(&m, &n, reinterpret_cast<lapack_complex_double*>(a), &lda, ipiv, &info);
    }
};

}  // namespace cudaemu::magma
