#include "dataops/normimpl.h"

#include "bi/carddata.h"
#include "bi/gatewaycounts.h"
#include "dataops/gpublaswrapper.h"
#include "dataops/isrealfloat.h"
#include "gpu/main/devmethods.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::dataops {

double vectorDnrm2(boost::shared_ptr<DevPtr> x)
{
    return blasDnrm2(elementCountToInt(x->getNumel()), devicePointer<double>(x->ptr()), 1);
}

float vectorSnrm2(boost::shared_ptr<DevPtr> x)
{
    return blasSnrm2(elementCountToInt(x->getNumel()), devicePointer<float>(x->ptr()), 1);
}

void normGateway(int nlhs, qxArray** plhs, int nrhs, const qxArray** prhs)
{
    checkCounts(nlhs, 1, nrhs, 1, 1);
    const boost::shared_ptr<DevPtr> x = CardData::getDevPtrFromQxArray(prhs[0]);
    if (!gpuIsVector(x)) {
        qxErrMsgIdAndTxt("zephyrix:gpu:norm:InvalidInput", "NORM is supported only for vector input.");
    }
    if (!isRealFloat(*x)) {
        qxErrMsgIdAndTxt("zephyrix:gpu:mtimes:UnsupportedClass",
                         "NORM is supported only for real single and double vectors.");
    }
    // The BLAS runs on the current device: an array whose device is gone is refused here
    // rather than read at an address that no longer holds it.
    x->getDevice();
    if (x->getClass() == qxDOUBLE_CLASS) {
        plhs[0] = qxCreateDoubleScalar(vectorDnrm2(x));
    } else {
        plhs[0] = qxCreateSingleScalar(vectorSnrm2(x));
    }
}

}  // namespace Corvantis::GPU::dataops
