// One launch of a user kernel with its marshalled arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "cudakernel/ptxargument.h"
#include "gpu/main/cudevice.h"

namespace Corvantis::GPU {

class Module;

// Adds the arguments in order, launches on the grid and raises "zephyrix:gpu:<status name>" for
// a kernel status other than 1000.
void launchKernel(boost::shared_ptr<CuDev> device, boost::shared_ptr<Module> module, std::string entry,
                  const uint32_t block[3], const uint32_t grid[2], uint32_t sharedBytes,
                  std::vector<boost::shared_ptr<PtxArgument>> arguments);

}  // namespace Corvantis::GPU
