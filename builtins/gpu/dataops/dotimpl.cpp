#include "dataops/dotimpl.h"

#include "dataops/blasscalars.h"
#include "dataops/operandclasses.h"
#include "dataops/operanddevices.h"
#include "gpu/main/devmethods.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::dataops {

namespace {

bool isVectorShape(const DevPtr& a)
{
    return a.getNDims() == 2 && (a.getDimensions()[0] == 1 || a.getDimensions()[1] == 1);
}

template <typename T, typename Routine>
T typedDot(const boost::shared_ptr<DevPtr>& a, const boost::shared_ptr<DevPtr>& b,
           Routine routine)
{
    const int n = elementCountToInt(a->getNumel());
    return routine(n, devicePointer<T>(a->ptr()), 1, devicePointer<T>(b->ptr()), 1);
}

}  // namespace

void validateDotInputs(const boost::shared_ptr<DevPtr>& a, const boost::shared_ptr<DevPtr>& b)
{
    if (!isVectorShape(*a) || !isVectorShape(*b)) {
        qxErrMsgIdAndTxt("zephyrix:gpu:dot:InvalidInput", "DOT is supported only for vector input.");
    }
    if (a->getNumel() != b->getNumel()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:dot:InputSizeMismatch", "Inputs must be the same size.");
    }
    if (!a->isFloat() || !b->isFloat()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:dot:UnsupportedClass",
                         "DOT is supported only for single and double.");
    }
    if (!onTheCurrentDevice(*a, *b)) {
        qxErrMsgIdAndTxt("zephyrix:gpu:mtimex:MixedDevicesNotSupported",
                         "Both matrices must be on the current device.");
    }
}

double vectorDdot(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b)
{
    return typedDot<double>(a, b, &blasDdot);
}

DoubleComplex vectorZdotu(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b)
{
    return typedDot<DoubleComplex>(a, b, &blasZdotu);
}

float vectorSdot(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b)
{
    return typedDot<float>(a, b, &blasSdot);
}

SingleComplex vectorCdotu(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b)
{
    return typedDot<SingleComplex>(a, b, &blasCdotu);
}

qxArray* dotImpl(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b)
{
    validateDotInputs(a, b);
    toCommonPrecision(a, b);
    if (a->getComplexity() == qxCOMPLEX) {
        a = gpuConj(a, false);
    }
    toCommonComplexity(a, b);
    const bool complex = a->getComplexity() == qxCOMPLEX;
    if (a->getClass() == qxDOUBLE_CLASS) {
        if (complex) {
            const DoubleComplex z = vectorZdotu(a, b);
            return makeComplexScalar(z.x, z.y);
        }
        return qxCreateDoubleScalar(vectorDdot(a, b));
    }
    if (complex) {
        const SingleComplex c = vectorCdotu(a, b);
        return makeComplexScalar(c.x, c.y);
    }
    return qxCreateSingleScalar(vectorSdot(a, b));
}

}  // namespace Corvantis::GPU::dataops
