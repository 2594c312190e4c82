#include "dataops/copymatriximpl.h"

#include <cstdint>

#include "gpu/main/kernelidentifier.h"
#include "gpu/main/ptxerrorcodes.h"
#include "gpu/main/twodimensionalkernelinvocation.h"
#include "qx.h"

namespace Corvantis::GPU::dataops {

void copyMatrix(boost::shared_ptr<DevPtr> src, int srcLd, boost::shared_ptr<DevPtr> dst,
                int dstLd, int rows, int cols)
{
    // The product in 64 bits: a block whose element count overflows 32 bits is refused, never
    // wrapped to a small count. A negative count compares as a huge one.
    const uint64_t need = static_cast<uint64_t>(static_cast<int64_t>(rows) * cols);
    if (src->getNumel() < need) {
        qxErrMsgIdAndTxt("zephyrix:gpu:CopyFromSmallInput",
                         "The input array is smaller than the amount of data to copy.");
    }
    if (dst->getNumel() < need) {
        qxErrMsgIdAndTxt("zephyrix:gpu:CopyToSmallOutput",
                         "The output array is smaller than the amount of data to copy.");
    }
    TwoDimensionalKernelInvocation invocation(
        makeKernelIdentifier("copymatrix", src->getClass(), src->getComplexity()),
        static_cast<uint32_t>(rows), static_cast<uint32_t>(cols), src->getDevice());
    invocation.addPointer(dst->ptr());
    invocation.addPointer(src->ptr());
    invocation.addScalar(dstLd);
    invocation.addScalar(srcLd);
    throwIfPtxError(invocation.run());
}

}  // namespace Corvantis::GPU::dataops
