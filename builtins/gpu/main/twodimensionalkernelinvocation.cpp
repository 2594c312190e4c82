// The two-dimensional launch shape.
#include "gpu/main/twodimensionalkernelinvocation.h"

#include <cmath>

#include "gpu/main/cudeviceprops.h"
#include "gpu/main/ptxerrorcodes.h"
#include "qx.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU {

int twoDimensionalGridSide(uint32_t n)
{
    return static_cast<int>(std::ceil(static_cast<int32_t>(n) * 0.0625));
}

TwoDimensionalKernelInvocation::TwoDimensionalKernelInvocation(
    const Registry::KernelIdentifier& id, uint32_t rows, uint32_t cols,
    boost::shared_ptr<CuDev> device)
    : rows(rows), cols(cols), call(device, id)
{
    GPU_TRACE("Building 2-D invocation\n");
    gridX = twoDimensionalGridSide(rows);
    gridY = twoDimensionalGridSide(cols);
    // A negative side widens to a size no device takes.
    if (!isGridSizeValid(device->getDeviceProps(), static_cast<size_t>(gridX),
                         static_cast<size_t>(gridY))) {
        qxErrMsgIdAndTxt("zephyrix:gpu:BadGridSize", "The matrix is too large for this operation.");
    }
}

void TwoDimensionalKernelInvocation::addPointer(uint32_t address)
{
    call.addPointer(address);
}

void TwoDimensionalKernelInvocation::addScalar(int value)
{
    GPU_TRACE("In 2D invocation, adding scalar: %d\n", value);
    call.addScalar(&value, 4, 4);
}

int TwoDimensionalKernelInvocation::run()
{
    GPU_TRACE("Running 2-D invocation\n");
    if (static_cast<uint64_t>(rows) * cols == 0) {
        return kStatusSuccess;
    }
    call.addScalarValue<int32_t>(static_cast<int32_t>(rows));
    call.addScalarValue<int32_t>(static_cast<int32_t>(cols));
    return call.launch(gridX, gridY, blockX, blockY, 1, 0);
}

}  // namespace Corvantis::GPU
