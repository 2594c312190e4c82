// The module benchmarks load the emulated driver of this build tree, as the host shell would
// choose it when QUIVEX_CUDA_DRIVER is unset.
#pragma once

#include <cstdlib>
#include <string>

#include "services.h"

inline void useEmulatedDriverOfThisBuild()
{
    const std::string driver = std::string(svQuivexRoot()) + "/lib/libcudaemu-driver.so";
    setenv("QUIVEX_CUDA_DRIVER", driver.c_str(), 0);
}
