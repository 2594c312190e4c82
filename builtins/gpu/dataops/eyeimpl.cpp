#include "dataops/eyeimpl.h"

#include <algorithm>
#include <cstdint>

#include "gpu/main/kernelidentifier.h"
#include "gpu/main/onedimensionalkernelinvocation.h"
#include "gpu/main/ptxerrorcodes.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::dataops {

void eyeImpl(boost::shared_ptr<DevPtr> dst)
{
    const uint64_t rows = dst->getDimensions()[0];
    const int n = elementCountToInt(std::min(rows, dst->getDimensions()[1]));
    OneDimensionalKernelInvocation invocation(makeKernelIdentifier("eye", dst->getClass(), qxREAL),
                                              n, dst->getDevice());
    KernelCall& call = invocation.getCall();
    call.addPointer(dst->ptr());
    call.addScalarValue<uint64_t>(rows);
    throwIfPtxError(invocation.run());
}

}  // namespace Corvantis::GPU::dataops
