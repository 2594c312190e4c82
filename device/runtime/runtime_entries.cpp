// The CUDA runtime entry points of the emulated platform.
#include "cuda_runtime_api.h"
#include "platform.h"
#include "runtime_state.h"

namespace {

// The failure CUDAEMU_FAIL injects into the named entry point, or cudaSuccess.
cudaError_t injected(const char* name)
{
    cudaemu::Platform& p = cudaemu::Platform::instance();
    std::lock_guard lock(p.mutex());
    return cudaError_t(p.injectedFailure(name));
}

}  // namespace

extern "C" {

cudaError_t cudaSetDevice(int device)
{
    if (cudaError_t e = injected(__func__))
        return cudaemu::recordRuntimeResult(e);
    return cudaemu::recordRuntimeResult(cudaemu::runtimeSetDevice(device));
}

cudaError_t cudaThreadSynchronize(void)
{
    if (cudaError_t e = injected(__func__))
        return cudaemu::recordRuntimeResult(e);
    return cudaemu::recordRuntimeResult(cudaemu::runtimeSynchronize());
}

cudaError_t cudaThreadExit(void)
{
    if (cudaError_t e = injected(__func__))
        return cudaemu::recordRuntimeResult(e);
    return cudaemu::recordRuntimeResult(cudaemu::runtimeThreadExit());
}

cudaError_t cudaGetLastError(void)
{
    if (cudaError_t e = injected(__func__))
        return e;
    return cudaemu::takeLastRuntimeError();
}

}  // extern "C"
