/* LU factorization, LU solve and matrix products of the emulated CUDA platform, with the
 * argument conventions of a MAGMA built with 64-bit integers.
 *
 * "d" pointers are device pointers (32-bit device addresses widened with zeros to pointer
 * width); ipiv, the work arrays and the integers passed by pointer are host memory. */
#ifndef CUDAEMU_MAGMA_H
#define CUDAEMU_MAGMA_H

#include <stdint.h>

#include "cublas.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int64_t magma_int_t;

/* Factors the m-by-n matrix dA (leading dimension ldda) in place into P A = L U with partial
 * pivoting. ipiv receives min(m, n) 1-based row interchanges; info is 0 on success, -i when
 * argument i is invalid, or the 1-based position of the first exact zero on U's diagonal. The
 * host work array is not needed and may be null. Returns info. */
magma_int_t magma_sgetrf_gpu(magma_int_t *m, magma_int_t *n, float *dA, magma_int_t *ldda,
                             magma_int_t *ipiv, float *hwork, magma_int_t *info);
magma_int_t magma_dgetrf_gpu(magma_int_t *m, magma_int_t *n, double *dA, magma_int_t *ldda,
                             magma_int_t *ipiv, double *hwork, magma_int_t *info);
magma_int_t magma_cgetrf_gpu(magma_int_t *m, magma_int_t *n, cuFloatComplex *dA,
                             magma_int_t *ldda, magma_int_t *ipiv, cuFloatComplex *hwork,
                             magma_int_t *info);
magma_int_t magma_zgetrf_gpu(magma_int_t *m, magma_int_t *n, cuDoubleComplex *dA,
                             magma_int_t *ldda, magma_int_t *ipiv, cuDoubleComplex *hwork,
                             magma_int_t *info);

/* Solves op(A) X = B with the n-by-n factors and pivots of getrf; dB (leading dimension lddb)
 * is overwritten with X. trans points at 'N', 'T' or 'C'. info as for getrf. Returns info. */
magma_int_t magma_sgetrs_gpu(const char *trans, magma_int_t n, magma_int_t nrhs, float *dA,
                             magma_int_t ldda, magma_int_t *ipiv, float *dB, magma_int_t lddb,
                             magma_int_t *info, float *hwork);
magma_int_t magma_dgetrs_gpu(const char *trans, magma_int_t n, magma_int_t nrhs, double *dA,
                             magma_int_t ldda, magma_int_t *ipiv, double *dB, magma_int_t lddb,
                             magma_int_t *info, double *hwork);

/* Block size the getrf routines use for a matrix of m rows. */
magma_int_t magma_get_sgetrf_nb(magma_int_t m);
magma_int_t magma_get_dgetrf_nb(magma_int_t m);
magma_int_t magma_get_cgetrf_nb(magma_int_t m);
magma_int_t magma_get_zgetrf_nb(magma_int_t m);

/* C = alpha op(A) op(B) + beta C on device memory. A failure is recorded in the BLAS error
 * status that cublasGetError reports. */
void magmablas_sgemm(char transa, char transb, magma_int_t m, magma_int_t n, magma_int_t k,
                     float alpha, const float *dA, magma_int_t ldda, const float *dB,
                     magma_int_t lddb, float beta, float *dC, magma_int_t lddc);
void magmablas_dgemm(char transa, char transb, magma_int_t m, magma_int_t n, magma_int_t k,
                     double alpha, const double *dA, magma_int_t ldda, const double *dB,
                     magma_int_t lddb, double beta, double *dC, magma_int_t lddc);

#ifdef __cplusplus
}
#endif

#endif
