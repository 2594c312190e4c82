// Names of CUDA driver and runtime result codes, and the checks that turn a failed CUDA call
// into a host error or warning.
#pragma once

#include <string>

#include "cuda_driver_api.h"
#include "cuda_runtime_api.h"

namespace Corvantis::GPU {

std::string cuResultName(CUresult result);
std::string cudaErrorName(cudaError_t result);

// Nothing for success; otherwise "An error occurred during: <operation>. The CUDA error was:
// <name>." under id, as an error when raise is true and as a warning when it is false.
void checkCuResult(CUresult result, const std::string& id, const std::string& operation,
                   bool raise = true);
void checkCudaResult(cudaError_t result, const std::string& id, const std::string& operation,
                     bool raise = true);

// Nothing for success; otherwise zephyrix:gpu:CUDAError naming the result, line and file.
void raiseCuErrorAtLine(CUresult result, const char* file, int line);

}  // namespace Corvantis::GPU
