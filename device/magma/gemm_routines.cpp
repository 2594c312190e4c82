// Matrix products with 64-bit sizes; failures go to the BLAS error status.
#include "blas_status.h"
#include "gemm.h"
#include "magma.h"

using cudaemu::blas::checkedGemm;
using cudaemu::blas::recordStatus;

extern "C" {

void magmablas_sgemm(char transa, char transb, magma_int_t m, magma_int_t n, magma_int_t k,
                     float alpha, const float* dA, magma_int_t ldda, const float* dB,
                     magma_int_t lddb, float beta, float* dC, magma_int_t lddc)
{
    recordStatus(checkedGemm(transa, transb, m, n, k, alpha, dA, ldda, dB, lddb, beta, dC, lddc));
}

void magmablas_dgemm(char transa, char transb, magma_int_t m, magma_int_t n, magma_int_t k,
                     double alpha, const double* dA, magma_int_t ldda, const double* dB,
                     magma_int_t lddb, double beta, double* dC, magma_int_t lddc)
{
    recordStatus(checkedGemm(transa, transb, m, n, k, alpha, dA, ldda, dB, lddb, beta, dC, lddc));
}

}  // extern "C"
