// Loading the GPU module into the shell.
#pragma once

#include <string>

namespace qxsh {

// Loads <root>/lib/libgpu.so when it exists: runs QVInitialize_gpu and exposes the gateways of
// QueryQVFcns_gpu as host functions zephyrix.internal.gpu.<name> in table order. Returns false
// when the module is absent; raises a host error when it is present but cannot be used.
bool loadGpuModule(const std::string& root);

// Runs QVTerminate_gpu of a loaded module.
void terminateGpuModule();

}  // namespace qxsh
