#include "dataops/inplacescaleimpl.h"

#include "gpu/main/devmethods.h"
#include "gpu/main/kernelidentifier.h"
#include "gpu/main/onedimensionalkernelinvocation.h"
#include "gpu/main/ptxerrorcodes.h"
#include "qx.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::dataops {

boost::shared_ptr<DevPtr> inPlaceScaleImpl(boost::shared_ptr<DevPtr> data,
                                           boost::shared_ptr<DevPtr> factor)
{
    // The kernel reads one element of data's real class at the factor's address.
    if (factor->getNumel() == 0) {
        qxErrMsgIdAndTxt("zephyrix:gpu:inPlaceScale:EmptyFactor",
                         "The scale factor has no elements.");
    }
    boost::shared_ptr<DevPtr> typedFactor = gpuMustBe(factor, data->getClass());
    const int n = elementCountToInt(data->getNumel());
    OneDimensionalKernelInvocation invocation(
        makeKernelIdentifier("scale", data->getClass(), data->getComplexity()), n,
        data->getDevice());
    invocation.getCall().addPointer(data->ptr());
    invocation.getCall().addPointer(typedFactor->ptr());
    throwIfPtxError(invocation.run());
    return data;
}

}  // namespace Corvantis::GPU::dataops
