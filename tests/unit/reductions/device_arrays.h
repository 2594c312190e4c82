// N-dimensional device arrays made from host values and read back.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "dataops_support.h"
#include "gpu/main/cudevice.h"
#include "gpu/main/devptr.h"
#include "qx.h"

namespace reductionstest {

using Corvantis::GPU::CuDevMgr;
using Corvantis::GPU::DevPtr;
using cplx = std::complex<double>;
using Dims = std::vector<uint64_t>;

inline uint64_t numelOf(const Dims& dims)
{
    uint64_t n = 1;
    for (uint64_t d : dims) {
        n *= d;
    }
    return n;
}

// Host values of an array with its sizes, class and complexity.
struct HostValues {
    Dims dims;
    qxClassID cls = qxDOUBLE_CLASS;
    bool complex = false;
    std::vector<cplx> values;
};

// The values stored in the class (the host's own rounding and saturation), uploaded to the
// current device.
inline boost::shared_ptr<DevPtr> upload(const HostValues& h)
{
    std::vector<size_t> sizes(h.dims.begin(), h.dims.end());
    qxArray* host = qxCreateNumericArray_730(sizes.size(), sizes.data(), h.cls,
                                             h.complex ? qxCOMPLEX : qxREAL);
    for (size_t i = 0; i < h.values.size(); ++i) {
        qxhost::setFromDouble(host, i, h.values[i].real(), h.values[i].imag());
    }
    boost::shared_ptr<DevPtr> p =
        DevPtr::build(host, true, CuDevMgr::getInstance().getCurrentDev());
    qxDestroyArray(host);
    return p;
}

// The values as the class stores them.
inline HostValues stored(HostValues h)
{
    qxArray* one = qxCreateNumericMatrix_730(1, 1, h.cls, h.complex ? qxCOMPLEX : qxREAL);
    for (cplx& v : h.values) {
        qxhost::setFromDouble(one, 0, v.real(), v.imag());
        v = cplx(qxhost::getRealAsDouble(one, 0), qxhost::getImagAsDouble(one, 0));
    }
    qxDestroyArray(one);
    return h;
}

inline HostValues download(const DevPtr& p)
{
    HostValues h{Dims(p.getDimensions(), p.getDimensions() + p.getNDims()), p.getClass(),
                 p.getComplexity() == qxCOMPLEX, {}};
    qxArray* host = p.retrieve();
    for (size_t i = 0; i < qxGetNumberOfElements(host); ++i) {
        h.values.emplace_back(qxhost::getRealAsDouble(host, i), qxhost::getImagAsDouble(host, i));
    }
    qxDestroyArray(host);
    return h;
}

using dataopstest::contains;
using dataopstest::traceOf;

}  // namespace reductionstest
