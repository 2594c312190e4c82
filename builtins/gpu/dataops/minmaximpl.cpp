#include "dataops/minmaximpl.h"

#include "bi/carddata.h"
#include "bi/gatewaycounts.h"
#include "dataops/gpublaswrapper.h"
#include "dataops/isrealfloat.h"
#include "gpu/main/devmethods.h"

namespace Corvantis::GPU::dataops {

namespace {

const char* const minMaxRefusal =
    "MIN and MAX are supported only for real single and double vectors.";

template <typename T, typename IndexFn>
void minMaxTyped(int nlhs, qxArray** plhs, const boost::shared_ptr<DevPtr>& x,
                 const IndexFn& indexFn)
{
    const int64_t index =
        indexFn(static_cast<int64_t>(x->getNumel()), devicePointer<const T>(x->ptr()), 1);
    if (x->getNumel() == 0) {
        // Nothing to pick: empty results of the vector's class.
        plhs[0] = qxCreateNumericMatrix_730(0, 0, x->getClass(), qxREAL);
        if (nlhs > 1) {
            plhs[1] = qxCreateDoubleMatrix_730(0, 0, qxREAL);
        }
        return;
    }
    plhs[0] = x->retrieveElement(static_cast<uint64_t>(index));
    if (nlhs > 1) {
        plhs[1] = qxCreateDoubleScalar(static_cast<double>(index));
    }
}

}  // namespace

DoubleExtremeIndexFn makeDoubleExtremeIndexFn(int flag)
{
    switch (flag) {
    case 0:
        return [](int64_t n, const double* x, int64_t inc) {
            return blasIdamin(n, const_cast<double*>(x), inc);
        };
    case 1:
        return [](int64_t n, const double* x, int64_t inc) {
            return blasIdamax(n, const_cast<double*>(x), inc);
        };
    default:
        return DoubleExtremeIndexFn();
    }
}

SingleExtremeIndexFn makeSingleExtremeIndexFn(int flag)
{
    switch (flag) {
    case 0:
        return [](int64_t n, const float* x, int64_t inc) {
            return blasIsamin(n, const_cast<float*>(x), inc);
        };
    case 1:
        return [](int64_t n, const float* x, int64_t inc) {
            return blasIsamax(n, const_cast<float*>(x), inc);
        };
    default:
        return SingleExtremeIndexFn();
    }
}

void minMaxDouble(int nlhs, qxArray** plhs, boost::shared_ptr<DevPtr> x,
                  DoubleExtremeIndexFn indexFn)
{
    minMaxTyped<double>(nlhs, plhs, x, indexFn);
}

void minMaxSingle(int nlhs, qxArray** plhs, boost::shared_ptr<DevPtr> x,
                  SingleExtremeIndexFn indexFn)
{
    minMaxTyped<float>(nlhs, plhs, x, indexFn);
}

void minMaxImpl(int flag, int nlhs, qxArray** plhs, int nrhs, const qxArray** prhs)
{
    checkCounts(nlhs, 2, nrhs, 1, 3);
    if (nrhs > 1) {
        qxErrMsgIdAndTxt("zephyrix:gpu:minmax:Only1ArgumentSupported",
                         "MIN and MAX are only supported with a single input argument.");
    }
    const boost::shared_ptr<DevPtr> x = CardData::getDevPtrFromQxArray(prhs[0]);
    if (!gpuIsVector(x)) {
        qxErrMsgIdAndTxt("zephyrix:gpu:minmax:NDNotSupported", "%s", minMaxRefusal);
    }
    if (!isRealFloat(*x)) {
        qxErrMsgIdAndTxt("zephyrix:gpu:minmax:UnsupportedClass", "%s", minMaxRefusal);
    }
    // The BLAS runs on the current device: an array whose device is gone is refused here
    // rather than searched at an address that no longer holds it.
    x->getDevice();
    if (x->getClass() == qxDOUBLE_CLASS) {
        minMaxDouble(nlhs, plhs, x, makeDoubleExtremeIndexFn(flag));
    } else {
        minMaxSingle(nlhs, plhs, x, makeSingleExtremeIndexFn(flag));
    }
}

void maxGateway(int nlhs, qxArray** plhs, int nrhs, const qxArray** prhs)
{
    minMaxImpl(1, nlhs, plhs, nrhs, prhs);
}

void minGateway(int nlhs, qxArray** plhs, int nrhs, const qxArray** prhs)
{
    minMaxImpl(0, nlhs, plhs, nrhs, prhs);
}

}  // namespace Corvantis::GPU::dataops
