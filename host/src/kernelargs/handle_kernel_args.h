// The host function zephyrix.internal.gpu.handleKernelArgs.
#pragma once

#include "qx.h"

namespace qxhost::kernelargs {

extern const char* const kHandleKernelArgsName;  // "zephyrix.internal.gpu.handleKernelArgs"

// Builtin convention: one to three char arrays in, the nine-element kernel description out.
void handleKernelArgs(int nlhs, qxArray** plhs, int nrhs, qxArray** prhs);

}  // namespace qxhost::kernelargs
