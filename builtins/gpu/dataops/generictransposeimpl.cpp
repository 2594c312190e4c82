#include "dataops/generictransposeimpl.h"

#include <cstdint>

#include "gpu/main/kernelidentifier.h"
#include "gpu/main/ptxerrorcodes.h"
#include "gpu/main/twodimensionalkernelinvocation.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::dataops {

void transposeImpl(boost::shared_ptr<DevPtr> src, boost::shared_ptr<DevPtr> dst,
                   bool wantConjugate)
{
    const uint64_t rows = src->getDimensions()[0];
    const uint64_t cols = src->getDimensions()[1];
    dst->reshape({cols, rows});
    if (rows == 0 || cols == 0) {
        return;
    }
    const bool doInPlace = dst->ptr() == src->ptr();
    GPU_TRACE("Calling Impl with wantConjugate = %d and doInPlace = %d\n", wantConjugate ? 1 : 0,
              doInPlace ? 1 : 0);

    const char* kernel;
    if (wantConjugate && doInPlace) {
        GPU_TRACE("Chose in place ctrans kernel.\n");
        kernel = "inplacectranspose16";
    } else if (wantConjugate) {
        GPU_TRACE("Chose ctrans kernel.\n");
        kernel = "ctranspose16";
    } else if (doInPlace) {
        GPU_TRACE("Chose in place trans kernel.\n");
        kernel = "inplacetranspose16";
    } else {
        GPU_TRACE("Chose trans kernel.\n");
        kernel = "transpose16";
    }

    TwoDimensionalKernelInvocation invocation(
        makeKernelIdentifier(kernel, src->getClass(), src->getComplexity()),
        static_cast<uint32_t>(rows), static_cast<uint32_t>(cols), dst->getDevice());
    invocation.addPointer(dst->ptr());
    if (!doInPlace) {
        invocation.addPointer(src->ptr());
    }
    throwIfPtxError(invocation.run());
}

}  // namespace Corvantis::GPU::dataops
