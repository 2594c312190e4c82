// The runtime's side of the platform for the calling thread: the chosen device and the context
// that the runtime makes current on first use. Used by the runtime stand-in and by the
// libraries that work on the runtime's context.
#pragma once

#include "context.h"
#include "cuda_runtime_api.h"

namespace cudaemu {

// Chooses the device of the thread's runtime context; refused while that context exists.
cudaError_t runtimeSetDevice(int device);

// The context runtime work of this thread runs in: the thread's current context, else the
// runtime's own, made on the chosen device on first use and made current.
cudaError_t runtimeContext(Context*& context);

// Takes the pending launch fault of the runtime's context.
cudaError_t runtimeSynchronize();

// Destroys the runtime's context of this thread with everything it holds.
cudaError_t runtimeThreadExit();

// Remembers a runtime result for cudaGetLastError and returns it.
cudaError_t recordRuntimeResult(cudaError_t result);
// The remembered error, which is reset to cudaSuccess.
cudaError_t takeLastRuntimeError();

}  // namespace cudaemu
