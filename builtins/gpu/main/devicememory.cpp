// Allocation accounting, release and real data transfers of device arrays.
#include "main/devicememory.h"

#include "cuda_driver_api.h"
#include "main/complextransfers.h"
#include "util/cudaerrors.h"
#include "util/gpuutil.h"
#include "util/hostarray.h"

namespace Corvantis::GPU {

namespace {
uint64_t allocatedBytes = 0;
}

uint64_t allocatedDeviceBytes()
{
    return allocatedBytes;
}

uint64_t countAllocation(uint64_t bytes)
{
    allocatedBytes += bytes;
    return allocatedBytes;
}

void freeDeviceMemory(unsigned int address, uint64_t bytes, bool deviceValid)
{
    if (deviceValid) {
        checkCuResult(cuMemFree(address), "zephyrix:gpu:MemFree", "freeing memory on the device",
                      false);
    } else {
        GPU_TRACE("No cuMemFree - device was not valid\n");
    }
    allocatedBytes -= bytes;
    GPU_TRACE("- %d, ALLOCED: %d\n", static_cast<int>(bytes), static_cast<int>(allocatedBytes));
}

void copyHostToDevice(unsigned int dst, const qxArray* host, uint64_t elementSize, uint64_t bytes,
                      boost::shared_ptr<CuDev> device)
{
    if (bytes == 0) {
        return;
    }
    if (!hostIsComplex(host)) {
        checkCuResult(cuMemcpyHtoD(dst, hostRealData<const void>(host), elementCountToUInt(bytes)),
                      "zephyrix:gpu:MemCopy", "copying data to device memory");
        return;
    }
    uploadComplex(dst, host, elementSize, device);
}

void copyDeviceToHost(unsigned int src, qxArray* host, uint64_t elementSize, uint64_t bytes,
                      boost::shared_ptr<CuDev> device)
{
    if (bytes == 0) {
        return;
    }
    if (!hostIsComplex(host)) {
        checkCuResult(cuMemcpyDtoH(hostRealData<void>(host), src, elementCountToUInt(bytes)),
                      "zephyrix:gpu:MemCopy", "copy data to host memory");
        return;
    }
    const int status = downloadComplex(src, host, elementSize, device);
    checkKernelStatus(status, "transferring complex data to device memory");
}

}  // namespace Corvantis::GPU
