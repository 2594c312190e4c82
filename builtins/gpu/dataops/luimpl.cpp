#include "dataops/luimpl.h"

#include <algorithm>

#include "dataops/copymatriximpl.h"
#include "dataops/gpublaswrapper.h"
#include "dataops/hostworkspace.h"
#include "qx.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::dataops {

namespace {

int64_t roundUpTo32(int64_t x)
{
    return (x + 31) / 32 * 32;
}

template <typename T, typename Getrf>
boost::shared_ptr<DevPtr> typedLu(const boost::shared_ptr<DevPtr>& a, int64_t* ipiv, int64_t nb,
                                  int64_t* info, Getrf getrf)
{
    int64_t m = elementCountToInt64(a->getDimensions()[0]);
    int64_t n = elementCountToInt64(a->getDimensions()[1]);
    int64_t ldda = luLeadingDimension(m, n);

    HostWorkspace hostWork(static_cast<size_t>(ldda * std::max(n, nb)) * sizeof(T));
    if (!hostWork.allocated()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:notEnoughHostMem",
                         "Not enough host-side memory is available to allocate the workspace.");
    }
    const boost::shared_ptr<CuDev> device = a->getDevice();
    const uint64_t workspaceNumel =
        static_cast<uint64_t>((roundUpTo32(m) + 2 * nb) * nb + ldda * ldda);
    boost::shared_ptr<DevPtr> workspace =
        DevPtr::build(1, &workspaceNumel, a->getClass(), a->getComplexity(), device);
    const int rows = elementCountToInt(m), cols = elementCountToInt(n);
    const int ld = elementCountToInt(ldda);
    copyMatrix(a, rows, workspace, ld, rows, cols);

    GPU_TRACE("Success = %d and info = %d\n", -9, static_cast<int>(*info));
    const int64_t success =
        getrf(&m, &n, devicePointer<T>(workspace->ptr()), &ldda, ipiv, hostWork.as<T>(), info);
    GPU_TRACE("Success = %d and info = %d\n", static_cast<int>(success), static_cast<int>(*info));
    if (*info < 0) {
        qxErrMsgIdAndTxt("zephyrix:gpu:MAGMALUFactFailed",
                         "The LU factorization failed with error code %d.", static_cast<int>(*info));
    }

    boost::shared_ptr<DevPtr> result =
        DevPtr::build(a->getNDims(), a->getDimensions(), a->getClass(), a->getComplexity(), device);
    GPU_TRACE("About to copy from workspace to actual matrix\n");
    copyMatrix(workspace, ld, result, rows, rows, cols);
    return result;
}

}  // namespace

int64_t luLeadingDimension(int64_t m, int64_t n)
{
    return roundUpTo32(std::max(m, n));
}

boost::shared_ptr<DevPtr> luImplSingle(boost::shared_ptr<DevPtr> a, int64_t* ipiv, int64_t nb,
                                       int64_t* info)
{
    return typedLu<float>(a, ipiv, nb, info, &magmaSgetrf);
}

boost::shared_ptr<DevPtr> luImplComplexSingle(boost::shared_ptr<DevPtr> a, int64_t* ipiv,
                                              int64_t nb, int64_t* info)
{
    return typedLu<SingleComplex>(a, ipiv, nb, info, &magmaCgetrf);
}

boost::shared_ptr<DevPtr> luImplDouble(boost::shared_ptr<DevPtr> a, int64_t* ipiv, int64_t nb,
                                       int64_t* info)
{
    return typedLu<double>(a, ipiv, nb, info, &magmaDgetrf);
}

boost::shared_ptr<DevPtr> luImplComplexDouble(boost::shared_ptr<DevPtr> a, int64_t* ipiv,
                                              int64_t nb, int64_t* info)
{
    return typedLu<DoubleComplex>(a, ipiv, nb, info, &magmaZgetrf);
}

boost::shared_ptr<DevPtr> luImpl(boost::shared_ptr<DevPtr> a, int64_t* ipiv, int64_t* info)
{
    const int64_t m = static_cast<int64_t>(a->getDimensions()[0]);
    const bool complex = a->getComplexity() == qxCOMPLEX;
    if (a->getClass() == qxDOUBLE_CLASS) {
        if (complex) {
            return luImplComplexDouble(a, ipiv, magma_get_zgetrf_nb(m), info);
        }
        const int64_t nb = magma_get_dgetrf_nb(m);
        GPU_TRACE("MAGMA calculated block size %d \n", static_cast<int>(nb));
        return luImplDouble(a, ipiv, nb, info);
    }
    if (a->getClass() == qxSINGLE_CLASS) {
        if (complex) {
            return luImplComplexSingle(a, ipiv, magma_get_cgetrf_nb(m), info);
        }
        return luImplSingle(a, ipiv, magma_get_sgetrf_nb(m), info);
    }
    return boost::shared_ptr<DevPtr>();
}

}  // namespace Corvantis::GPU::dataops
