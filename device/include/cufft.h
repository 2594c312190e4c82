/* FFT interface of the emulated CUDA platform (CUDA 3.1 generation).
 *
 * Data pointers are device pointers: 32-bit device addresses widened with zeros to pointer
 * width. Complex data is interleaved (real, imaginary). Transforms are unnormalised. */
#ifndef CUDAEMU_CUFFT_H
#define CUDAEMU_CUFFT_H

#include "cuda_complex.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef cuComplex cufftComplex;
typedef cuDoubleComplex cufftDoubleComplex;
typedef unsigned int cufftHandle;

typedef enum cufftResult_t {
    CUFFT_SUCCESS = 0,
    CUFFT_INVALID_PLAN = 1,
    CUFFT_ALLOC_FAILED = 2,
    CUFFT_INVALID_TYPE = 3,
    CUFFT_INVALID_VALUE = 4,
    CUFFT_INTERNAL_ERROR = 5,
    CUFFT_EXEC_FAILED = 6,
    CUFFT_SETUP_FAILED = 7,
    CUFFT_INVALID_SIZE = 8
} cufftResult;

/* Only the complex-to-complex types are computed; the others are refused with
 * CUFFT_INVALID_TYPE. */
typedef enum cufftType_t {
    CUFFT_R2C = 0x2a,
    CUFFT_C2R = 0x2c,
    CUFFT_C2C = 0x29,
    CUFFT_D2Z = 0x6a,
    CUFFT_Z2D = 0x6c,
    CUFFT_Z2Z = 0x69
} cufftType;

#define CUFFT_FORWARD (-1)
#define CUFFT_INVERSE 1

/* batch transforms of nx points, one after another. */
cufftResult cufftPlan1d(cufftHandle *plan, int nx, cufftType type, int batch);

/* batch transforms of rank 1 to 3 with sizes n[0..rank-1], row-major (the last size varies
 * fastest), stored one after another. Only the contiguous layout exists: the embeddings must be
 * null and the strides 1; the distances are then unused. */
cufftResult cufftPlanMany(cufftHandle *plan, int rank, int *n, int *inembed, int istride,
                          int idist, int *onembed, int ostride, int odist, cufftType type,
                          int batch);

/* direction CUFFT_FORWARD or CUFFT_INVERSE; idata == odata transforms in place. */
cufftResult cufftExecC2C(cufftHandle plan, cufftComplex *idata, cufftComplex *odata,
                         int direction);
cufftResult cufftExecZ2Z(cufftHandle plan, cufftDoubleComplex *idata,
                         cufftDoubleComplex *odata, int direction);

cufftResult cufftDestroy(cufftHandle plan);

#ifdef __cplusplus
}
#endif

#endif
