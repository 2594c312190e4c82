/* Legacy BLAS interface of the emulated CUDA platform (CUDA 3.1 generation).
 *
 * Every pointer argument is a device pointer: a 32-bit device address widened with zeros to
 * pointer width. Routines return no status; a failure is remembered and reported by the next
 * cublasGetError, which also clears it. Complex data is interleaved (real, imaginary). */
#ifndef CUDAEMU_CUBLAS_H
#define CUDAEMU_CUBLAS_H

#include "cuda_complex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int cublasStatus;

enum {
    CUBLAS_STATUS_SUCCESS = 0x00,
    CUBLAS_STATUS_NOT_INITIALIZED = 0x01,
    CUBLAS_STATUS_ALLOC_FAILED = 0x03,
    CUBLAS_STATUS_INVALID_VALUE = 0x07,
    CUBLAS_STATUS_ARCH_MISMATCH = 0x08,
    CUBLAS_STATUS_MAPPING_ERROR = 0x0B,
    CUBLAS_STATUS_EXECUTION_FAILED = 0x0D,
    CUBLAS_STATUS_INTERNAL_ERROR = 0x0E
};

/* Library state. cublasInit may be repeated; routines called before it record
 * CUBLAS_STATUS_NOT_INITIALIZED. */
cublasStatus cublasInit(void);
cublasStatus cublasShutdown(void);
cublasStatus cublasGetError(void);

/* C = alpha op(A) op(B) + beta C, column-major; trans is 'N', 'T' or 'C' (either case). */
void cublasSgemm(char transa, char transb, int m, int n, int k, float alpha, const float *A,
                 int lda, const float *B, int ldb, float beta, float *C, int ldc);
void cublasDgemm(char transa, char transb, int m, int n, int k, double alpha, const double *A,
                 int lda, const double *B, int ldb, double beta, double *C, int ldc);
void cublasCgemm(char transa, char transb, int m, int n, int k, cuComplex alpha,
                 const cuComplex *A, int lda, const cuComplex *B, int ldb, cuComplex beta,
                 cuComplex *C, int ldc);
void cublasZgemm(char transa, char transb, int m, int n, int k, cuDoubleComplex alpha,
                 const cuDoubleComplex *A, int lda, const cuDoubleComplex *B, int ldb,
                 cuDoubleComplex beta, cuDoubleComplex *C, int ldc);

/* y = alpha op(A) x + beta y for the m-by-n matrix A. */
void cublasSgemv(char trans, int m, int n, float alpha, const float *A, int lda, const float *x,
                 int incx, float beta, float *y, int incy);
void cublasDgemv(char trans, int m, int n, double alpha, const double *A, int lda,
                 const double *x, int incx, double beta, double *y, int incy);
void cublasCgemv(char trans, int m, int n, cuComplex alpha, const cuComplex *A, int lda,
                 const cuComplex *x, int incx, cuComplex beta, cuComplex *y, int incy);
void cublasZgemv(char trans, int m, int n, cuDoubleComplex alpha, const cuDoubleComplex *A,
                 int lda, const cuDoubleComplex *x, int incx, cuDoubleComplex beta,
                 cuDoubleComplex *y, int incy);

/* Unconjugated dot products; 0 for n <= 0. */
float cublasSdot(int n, const float *x, int incx, const float *y, int incy);
double cublasDdot(int n, const double *x, int incx, const double *y, int incy);
cuComplex cublasCdotu(int n, const cuComplex *x, int incx, const cuComplex *y, int incy);
cuDoubleComplex cublasZdotu(int n, const cuDoubleComplex *x, int incx, const cuDoubleComplex *y,
                            int incy);

/* Euclidean norm; 0 for n <= 0 or incx <= 0. */
float cublasSnrm2(int n, const float *x, int incx);
double cublasDnrm2(int n, const double *x, int incx);

/* 1-based index of the first element of largest (amax) or smallest (amin) absolute value;
 * 0 for n <= 0 or incx <= 0. */
int cublasIsamax(int n, const float *x, int incx);
int cublasIdamax(int n, const double *x, int incx);
int cublasIsamin(int n, const float *x, int incx);
int cublasIdamin(int n, const double *x, int incx);

#ifdef __cplusplus
}
#endif

#endif
