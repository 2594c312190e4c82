// Kernel parameters, launch limits, the launch and the status protocol around it.
#include "gpu/main/kernelcall.h"

#include "gpu/main/cudeviceprops.h"
#include "gpu/main/devptr.h"
#include "gpu/main/module.h"
#include "gpu/main/modulestore.h"
#include "qx.h"
#include "util/cudaerrors.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU {

KernelCall::KernelCall(boost::shared_ptr<CuDev> device, const Registry::KernelIdentifier& id)
    : deviceLink(device)
{
    ModuleStore* store = deviceLink.getDevice()->getModuleStore();
    function = store->getFcnAndCacheRegisteredModule(id);
    module = store->getAndCacheModule(id);
}

KernelCall::KernelCall(boost::shared_ptr<CuDev> device, CUfunction function,
                       boost::shared_ptr<Module> module)
    : deviceLink(device), function(function), module(std::move(module))
{
}

void KernelCall::addPointer(uint32_t address)
{
    paramOffset = alignUp(paramOffset, 8);
    const uint64_t offset = paramOffset;
    uint64_t slot = address;
    checkCuResult(cuParamSetv(function, elementCountToInt(offset), &slot,
                              elementCountToUInt(sizeof slot)),
                  "zephyrix:gpu:ParamSetv", "setting a kernel parameter");
    paramOffset += sizeof slot;
    GPU_TRACE("Pointer %p added at %d, offset now: %d\n",
              reinterpret_cast<void*>(static_cast<uintptr_t>(address)), static_cast<int>(offset),
              static_cast<int>(paramOffset));
}

void KernelCall::addDevPtr(const boost::shared_ptr<DevPtr>& array)
{
    if (array->getNumel() == 0) {
        qxErrMsgIdAndTxt("zephyrix:gpu:NullPointer",
                         "You cannot pass an empty array for kernel execution.");
    }
    addPointer(array->ptr());
}

void KernelCall::addScalar(const void* data, uint64_t size, uint64_t alignment)
{
    paramOffset = alignUp(paramOffset, alignment);
    checkCuResult(cuParamSetv(function, elementCountToInt(paramOffset), const_cast<void*>(data),
                              elementCountToUInt(size)),
                  "zephyrix:gpu:ParamSetv", "setting a scalar kernel parameter");
    paramOffset += size;
    GPU_TRACE("Generic scalar from %p - size %d, align %d\n", data, static_cast<int>(size),
              static_cast<int>(alignment));
}

int KernelCall::launch(uint64_t gridX, uint64_t gridY, uint64_t blockX, uint64_t blockY,
                       uint64_t blockZ, uint64_t sharedBytes)
{
    const CuDevProps props = deviceLink.getDevice()->getDeviceProps();
    if (!isBlockSizeValid(props, blockX, blockY, blockZ)) {
        qxErrMsgIdAndTxt("zephyrix:gpu:InvalidBlockSize",
                         "The specified block size was invalid for this device.");
    }
    if (!isGridSizeValid(props, gridX, gridY)) {
        qxErrMsgIdAndTxt("zephyrix:gpu:InvalidGridSize",
                         "The specified grid size was invalid for this device.");
    }
    if (!isSharedMemSizeValid(props, sharedBytes)) {
        qxErrMsgIdAndTxt("zephyrix:gpu:InvalidShmemAmount",
                         "The specified shared memory amount was invalid for this device.");
    }
    const unsigned int paramBytes = elementCountToUInt(paramOffset);
    checkCuResult(cuParamSetSize(function, paramBytes), "zephyrix:gpu:ParamSize",
                  "setting amount of parameter data for a kernel");
    GPU_TRACE("ParamSetSize called with: %d\n", static_cast<int>(paramBytes));
    checkCuResult(cuFuncSetSharedSize(function, elementCountToUInt(sharedBytes)),
                  "zephyrix:gpu:ShmemSize", "setting amount of shared memory for a kernel");
    checkCuResult(cuFuncSetBlockShape(function, elementCountToInt(blockX), elementCountToInt(blockY),
                                      elementCountToInt(blockZ)),
                  "zephyrix:gpu:BlockShape", "setting the thread block shape for a kernel");
    module->clearErrorFlag();
    checkCuResult(cuLaunchGrid(function, elementCountToInt(gridX), elementCountToInt(gridY)),
                  "zephyrix:gpu:GridLaunch", "launching a kernel");
    checkCuResult(cuCtxSynchronize(), "zephyrix:gpu:PostLaunch",
                  "waiting for a kernel invocation to complete");
    return module->checkErrorFlag();
}

}  // namespace Corvantis::GPU
