#include "dataops/mldivideimpl.h"

#include <algorithm>
#include <vector>

#include "dataops/gpublaswrapper.h"
#include "dataops/hostworkspace.h"
#include "dataops/luimpl.h"
#include "dataops/operandclasses.h"
#include "dataops/operanddevices.h"
#include "gpu/main/devmethods.h"
#include "qex.h"
#include "qx.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::dataops {

namespace {

void invalidInputs()
{
    qxErrMsgIdAndTxt("zephyrix:gpu:mldivide:InvalidInput", "Inputs are invalid.");
}

template <typename T, typename Getrs>
boost::shared_ptr<DevPtr> typedSolve(const boost::shared_ptr<DevPtr>& a,
                                     const boost::shared_ptr<DevPtr>& b, Getrs getrs)
{
    const int64_t m = elementCountToInt64(a->getDimensions()[0]);
    const int64_t n = elementCountToInt64(a->getDimensions()[1]);
    const int64_t nrhs = elementCountToInt64(b->getDimensions()[1]);
    if (m == 0 || n == 0 || nrhs == 0) {
        const uint64_t dims[2] = {static_cast<uint64_t>(n), static_cast<uint64_t>(nrhs)};
        return gpuZeros(2, dims, a->getClass(), qxREAL);
    }

    std::vector<int64_t> pivots(static_cast<size_t>(std::min(m, n)), 0);
    int64_t info = -9;
    const boost::shared_ptr<DevPtr> lu = luImpl(a, pivots.data(), &info);
    if (info > 0) {
        qexWarnMsgIdAndTxt("zephyrix:gpu:singularMatrix", "Matrix is singular to working precision.");
    }
    boost::shared_ptr<DevPtr> x = gpuDeepCopy(b);

    HostWorkspace hostWork(static_cast<size_t>(n * nrhs) * sizeof(T));
    if (!hostWork.allocated()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:notEnoughMem",
                         "Not enough host-side memory is available to allocate the workspace.");
    }

    info = -9;
    const int64_t ld = std::max<int64_t>(1, m);
    GPU_TRACE("Success = %d and info = %d\n", -9, static_cast<int>(info));
    const int64_t success = getrs("N", n, nrhs, devicePointer<T>(lu->ptr()), ld, pivots.data(),
                                  devicePointer<T>(x->ptr()), ld, &info, hostWork.as<T>());
    GPU_TRACE("Success = %d and info = %d\n", static_cast<int>(success), static_cast<int>(info));
    if (info < 0) {
        qxErrMsgIdAndTxt("zephyrix:gpu:MAGMALUSolveFailed", "MLDIVIDE failed with error code %d.",
                         static_cast<int>(info));
    }
    return x;
}

}  // namespace

void validateMldivideInputs(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b)
{
    if (a->getNDims() != 2 || b->getNDims() != 2) {
        invalidInputs();
    }
    if (a->getDimensions()[0] != b->getDimensions()[0] || !a->isFloat() || !b->isFloat()) {
        invalidInputs();
    }
    if (a->getComplexity() == qxCOMPLEX || b->getComplexity() == qxCOMPLEX) {
        invalidInputs();
    }
    if (!onTheCurrentDevice(*a, *b)) {
        qxErrMsgIdAndTxt("zephyrix:gpu:mldivide:MixedDevicesNotSupported",
                         "Both inputs must be stored on the same GPU device.");
    }
}

boost::shared_ptr<DevPtr> mldivideDouble(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b)
{
    return typedSolve<double>(a, b, &magmaDgetrs);
}

boost::shared_ptr<DevPtr> mldivideSingle(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b)
{
    return typedSolve<float>(a, b, &magmaSgetrs);
}

boost::shared_ptr<DevPtr> mldivideImpl(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b)
{
    validateMldivideInputs(a, b);
    toCommonPrecision(a, b);
    if (a->getClass() == qxDOUBLE_CLASS) {
        return mldivideDouble(a, b);
    }
    return mldivideSingle(a, b);
}

}  // namespace Corvantis::GPU::dataops
