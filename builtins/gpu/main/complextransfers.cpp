// Complex transfers through two temporary device planes and the kernels "complex" and
// "decomplex".
#include "main/complextransfers.h"

#include "cuda_driver_api.h"
#include "gpu/main/kernelidentifier.h"
#include "gpu/main/onedimensionalkernelinvocation.h"
#include "gpu/main/ptxerrorcodes.h"
#include "util/cudaerrors.h"
#include "util/gpuutil.h"
#include "util/hostarray.h"

namespace Corvantis::GPU {

TempDevBuf::TempDevBuf(uint64_t bytes) : bytes(bytes)
{
    CUdeviceptr allocated = 0;
    checkCuResult(cuMemAlloc(&allocated, elementCountToUInt(bytes)), "zephyrix:gpu:MemAlloc",
                  "allocating temporary memory on the device");
    address = allocated;
    GPU_TRACE("+ SH %d\n", static_cast<int>(bytes));
}

TempDevBuf::~TempDevBuf()
{
    try {
        checkCuResult(cuMemFree(address), "zephyrix:gpu:MemFree", "freeing memory on the device",
                      false);
        GPU_TRACE("- SH %d\n", static_cast<int>(bytes));
    } catch (...) {
    }
}

void TempDevBuf::copyFromHost(const void* src)
{
    checkCuResult(cuMemcpyHtoD(address, src, elementCountToUInt(bytes)), "zephyrix:gpu:MemCopy",
                  "copying data to device memory");
}

void TempDevBuf::copyToHost(void* dst)
{
    checkCuResult(cuMemcpyDtoH(dst, address, elementCountToUInt(bytes)), "zephyrix:gpu:MemCopy",
                  "copying data to host memory");
}

void uploadComplex(unsigned int dst, const qxArray* host, uint64_t elementSize,
                   boost::shared_ptr<CuDev> device)
{
    const uint64_t n = qxGetNumberOfElements(host);
    const uint64_t plane = n * elementSize;
    TempDevBuf realPart(plane);
    realPart.copyFromHost(hostRealData<const void>(host));
    TempDevBuf imagPart(plane);
    imagPart.copyFromHost(hostImagData<const void>(host));
    combineRealImag(realPart.address, false, imagPart.address, false, hostClassId(host), n, dst,
                    device);
}

int downloadComplex(unsigned int src, qxArray* host, uint64_t elementSize,
                    boost::shared_ptr<CuDev> device)
{
    const uint64_t n = qxGetNumberOfElements(host);
    const uint64_t plane = n * elementSize;
    // The kernel is found (and compiled) before any buffer is taken.
    OneDimensionalKernelInvocation split(makeKernelIdentifier("decomplex", hostClassId(host), qxREAL),
                                         elementCountToInt(n), device);
    TempDevBuf realPart(plane);
    TempDevBuf imagPart(plane);
    KernelCall& call = split.getCall();
    call.addPointer(realPart.address);
    call.addPointer(imagPart.address);
    call.addPointer(src);
    const int status = split.run();
    realPart.copyToHost(hostRealData<void>(host));
    imagPart.copyToHost(hostImagData<void>(host));
    return status;
}

void combineRealImag(unsigned int re, bool reIsScalar, unsigned int im, bool imIsScalar,
                     qxClassID classId, uint64_t numel, unsigned int out,
                     boost::shared_ptr<CuDev> device)
{
    const Registry::KernelIdentifier id = makeKernelIdentifier("complex", classId, qxREAL);
    const int count = elementCountToInt(numel);
    OneDimensionalKernelInvocation combine(id, count, device);
    KernelCall& call = combine.getCall();
    const uint8_t reFlag = reIsScalar ? 1 : 0;
    const uint8_t imFlag = imIsScalar ? 1 : 0;
    call.addPointer(out);
    call.addPointer(re);
    call.addScalar(&reFlag, 1, 1);
    call.addPointer(im);
    call.addScalar(&imFlag, 1, 1);
    checkKernelStatus(combine.run(), "combining real and imaginary parts");
}

void checkKernelStatus(const int& status, const char* operation)
{
    if (status == kStatusSuccess) {
        return;
    }
    qxErrMsgIdAndTxt("zephyrix:gpu:kernel:UnexpectedError",
                     "An unexpected error occurred during %s. The error code was: %s", operation,
                     ptxErrorMessage(status).c_str());
}

}  // namespace Corvantis::GPU
