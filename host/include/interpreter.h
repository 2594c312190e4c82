// Host interpreter (library q_interpreter): calling a host-language function by name.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qx.h"

extern "C" {
// Calls the host function registered under name with the builtin convention: nlhs outputs are
// written to plhs (which has room for max(nlhs, 1)), nrhs inputs are read from prhs. The outputs
// belong to the caller. An unknown name raises "Quivex:UndefinedFunction"
// "Undefined function '%s'."; errors of the function pass through. Returns 0.
QXHOST_API int inCallFcn(int nlhs, qxArray** plhs, int nrhs, qxArray** prhs, const char* name);
}

namespace qxhost {
// A host function with the builtin convention.
using HostFunction = std::function<void(int nlhs, qxArray** plhs, int nrhs, qxArray** prhs)>;
// Registers (or replaces) the function of that name; an empty function removes it.
QXHOST_API void registerHostFunction(const std::string& name, HostFunction fn);
QXHOST_API bool hasHostFunction(const std::string& name);
QXHOST_API std::vector<std::string> hostFunctionNames();
}  // namespace qxhost
