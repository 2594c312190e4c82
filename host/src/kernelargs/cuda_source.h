// Finding the __global__ functions of CUDA C source text.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "c_prototype.h"
#include "c_tokens.h"

namespace qxhost::kernelargs {

struct CudaKernelDefinition {
    std::string name;
    std::vector<CParameter> params;
    size_t line;  // line of its name
};

// The names of the __global__ functions (definitions or declarations) of the source, in order.
std::vector<std::string> globalFunctionNames(const std::string& source);

// The __global__ functions of that name, in order, with their parameter lists parsed as
// prototypes; parse errors name "line L, column C of <fileName>".
std::vector<CudaKernelDefinition> findGlobalFunctions(const std::string& source, const std::string& fileName,
                                                      const std::string& name);

}  // namespace qxhost::kernelargs
