// State of the legacy BLAS library: whether cublasInit has run, and the error status that
// cublasGetError reports and clears. Shared with the LU library, whose products report here.
#pragma once

#include "cublas.h"

namespace cudaemu::blas {

// Remembers a failure for the next cublasGetError; CUBLAS_STATUS_SUCCESS is ignored.
void recordStatus(cublasStatus status);

// True between a successful cublasInit and cublasShutdown.
bool libraryInitialised();

}  // namespace cudaemu::blas

namespace cudaemu::blas {

// Entry check of every BLAS routine: records CUBLAS_STATUS_NOT_INITIALIZED and returns false
// when cublasInit has not run.
bool enterRoutine();

}  // namespace cudaemu::blas
