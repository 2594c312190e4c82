#include "blas_status.h"

#include <atomic>

#include "device_range.h"

namespace cudaemu::blas {
namespace {

std::atomic<bool> initialised{false};
std::atomic<cublasStatus> lastError{CUBLAS_STATUS_SUCCESS};

}  // namespace

void recordStatus(cublasStatus status)
{
    if (status != CUBLAS_STATUS_SUCCESS) {
        lastError.store(status);
    }
}

bool libraryInitialised()
{
    return initialised.load();
}

bool enterRoutine()
{
    if (!libraryInitialised()) {
        recordStatus(CUBLAS_STATUS_NOT_INITIALIZED);
        return false;
    }
    return true;
}

}  // namespace cudaemu::blas

extern "C" {

cublasStatus cublasInit(void)
{
    if (const int injected = cudaemu::libs::injectedFailure(__func__)) {
        return static_cast<cublasStatus>(injected);
    }
    // The library works in the runtime's context, which its first use creates.
    if (!cudaemu::libs::ensureRuntimeContext()) {
        return CUBLAS_STATUS_NOT_INITIALIZED;
    }
    cudaemu::blas::initialised.store(true);
    return CUBLAS_STATUS_SUCCESS;
}

cublasStatus cublasShutdown(void)
{
    if (!cudaemu::blas::initialised.exchange(false)) {
        return CUBLAS_STATUS_NOT_INITIALIZED;
    }
    return CUBLAS_STATUS_SUCCESS;
}

cublasStatus cublasGetError(void)
{
    return cudaemu::blas::lastError.exchange(CUBLAS_STATUS_SUCCESS);
}

}  // extern "C"
