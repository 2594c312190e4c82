// Element-wise kernels over N elements: 192 threads per block on a square grid of
// ceil(sqrt(N / 192)) blocks a side, N appended as the last parameter.
#pragma once

#include <cmath>
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "gpu/main/cudevice.h"
#include "gpu/main/kernelcall.h"
#include "gpu/main/kernelidentifier.h"
#include "gpu/main/ptxerrorcodes.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU {

constexpr uint64_t oneDimensionalBlockSize = 192;

// Side of the square grid for numel elements: 1 to 192 give 1, 193 to 768 give 2.
inline uint64_t oneDimensionalGridSide(int numel)
{
    if (numel <= 0) {
        return 0;
    }
    return static_cast<uint64_t>(
        std::ceil(std::sqrt(numel / static_cast<double>(oneDimensionalBlockSize))));
}

class OneDimensionalKernelInvocation {
public:
    // Makes the call (registry lookup and compilation) whatever numel is.
    OneDimensionalKernelInvocation(const Registry::KernelIdentifier& id, int numel,
                                   boost::shared_ptr<CuDev> device)
        : numel(numel), call(device, id)
    {
        GPU_TRACE("Building OneDimensionalKernelInvocation\n");
        blockSize = oneDimensionalBlockSize;
        gridX = gridY = oneDimensionalGridSide(numel);
    }

    // The call, for the launcher's leading parameters.
    KernelCall& getCall() { return call; }
    uint64_t getGridX() const { return gridX; }
    uint64_t getGridY() const { return gridY; }

    // Appends N and launches; 1000 without a launch for N = 0.
    int run()
    {
        GPU_TRACE("Running OneDimensionalKernelInvocation\n");
        if (numel == 0) {
            return kStatusSuccess;
        }
        call.addScalarValue<int32_t>(numel);
        return call.launch(gridX, gridY, blockSize, 1, 1, 0);
    }

private:
    int numel;
    KernelCall call;
    uint64_t blockSize = 0;
    uint64_t gridX = 0;
    uint64_t gridY = 0;
};

}  // namespace Corvantis::GPU
