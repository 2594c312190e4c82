#include "dataops/mtimesimpl.h"

#include <cstdint>

#include "dataops/blasscalars.h"
#include "dataops/gpublaswrapper.h"
#include "dataops/operandclasses.h"
#include "dataops/operanddevices.h"
#include "gpu/main/devmethods.h"
#include "qx.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::dataops {

namespace {

template <typename T>
struct ProductRoutines;

template <>
struct ProductRoutines<double> {
    static constexpr auto gemm = &blasDgemm;
    static constexpr auto gemv = &blasDgemv;
};
template <>
struct ProductRoutines<DoubleComplex> {
    static constexpr auto gemm = &blasZgemm;
    static constexpr auto gemv = &blasZgemv;
};
template <>
struct ProductRoutines<float> {
    static constexpr auto gemm = &blasSgemm;
    static constexpr auto gemv = &blasSgemv;
};
template <>
struct ProductRoutines<SingleComplex> {
    static constexpr auto gemm = &blasCgemm;
    static constexpr auto gemv = &blasCgemv;
};

template <typename T>
boost::shared_ptr<DevPtr> typedProduct(const boost::shared_ptr<DevPtr>& a,
                                       const boost::shared_ptr<DevPtr>& b)
{
    const int64_t m = elementCountToInt64(a->getDimensions()[0]);
    const int64_t k = elementCountToInt64(a->getDimensions()[1]);
    const int64_t n = elementCountToInt64(b->getDimensions()[1]);
    const uint64_t dims[2] = {a->getDimensions()[0], b->getDimensions()[1]};
    if (m == 0 || n == 0 || k == 0) {
        return gpuZeros(2, dims, a->getClass(), qxREAL);
    }
    boost::shared_ptr<DevPtr> c =
        DevPtr::build(2, dims, a->getClass(), a->getComplexity(), a->getDevice());
    T* pa = devicePointer<T>(a->ptr());
    T* pb = devicePointer<T>(b->ptr());
    T* pc = devicePointer<T>(c->ptr());
    const T one = oneScalar<T>();
    const T zero = zeroScalar<T>();
    if (n == 1) {
        ProductRoutines<T>::gemv('N', m, k, one, pa, m, pb, 1, zero, pc, 1);
    } else if (m == 1) {
        // The row a times b as b transposed times a.
        ProductRoutines<T>::gemv('T', k, n, one, pb, k, pa, 1, zero, pc, 1);
    } else {
        ProductRoutines<T>::gemm('N', 'N', m, n, k, one, pa, m, pb, k, zero, pc, m);
    }
    return c;
}

void invalidInputs()
{
    qxErrMsgIdAndTxt("zephyrix:gpu:mtimes:InvalidInput", "Inputs are invalid.");
}

}  // namespace

void validateMtimesInputs(const boost::shared_ptr<DevPtr>& a, const boost::shared_ptr<DevPtr>& b)
{
    if (a->getNDims() != 2 || b->getNDims() != 2) {
        invalidInputs();
    }
    if (a->getDimensions()[1] != b->getDimensions()[0] || !a->isFloat() || !b->isFloat()) {
        invalidInputs();
    }
    if (!onTheCurrentDevice(*a, *b)) {
        qxErrMsgIdAndTxt("zephyrix:gpu:mtimes:MixedDevicesNotSupported",
                         "Both inputs must be stored on the same GPU device.");
    }
}

boost::shared_ptr<DevPtr> mtimesRealDouble(boost::shared_ptr<DevPtr> a,
                                           boost::shared_ptr<DevPtr> b)
{
    return typedProduct<double>(a, b);
}

boost::shared_ptr<DevPtr> mtimesComplexDouble(boost::shared_ptr<DevPtr> a,
                                              boost::shared_ptr<DevPtr> b)
{
    return typedProduct<DoubleComplex>(a, b);
}

boost::shared_ptr<DevPtr> mtimesRealSingle(boost::shared_ptr<DevPtr> a,
                                           boost::shared_ptr<DevPtr> b)
{
    return typedProduct<float>(a, b);
}

boost::shared_ptr<DevPtr> mtimesComplexSingle(boost::shared_ptr<DevPtr> a,
                                              boost::shared_ptr<DevPtr> b)
{
    return typedProduct<SingleComplex>(a, b);
}

boost::shared_ptr<DevPtr> mtimesImpl(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b)
{
    validateMtimesInputs(a, b);
    toCommonPrecision(a, b);
    toCommonComplexity(a, b);
    const bool complex = a->getComplexity() == qxCOMPLEX;
    if (a->getClass() == qxDOUBLE_CLASS) {
        return complex ? mtimesComplexDouble(a, b) : mtimesRealDouble(a, b);
    }
    return complex ? mtimesComplexSingle(a, b) : mtimesRealSingle(a, b);
}

}  // namespace Corvantis::GPU::dataops
