// Element values as complex doubles, moved into and out of arrays through the host's own
// conversion of the class (single rounding, integer rounding and saturation), and the sizes of
// device arrays.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "gpu/main/cudevice.h"
#include "gpu/main/devptr.h"
#include "qx.h"

namespace gputest {

// The elements of a host array, real and imaginary parts.
inline std::vector<std::complex<double>> valuesOf(const qxArray* host)
{
    std::vector<std::complex<double>> values;
    for (size_t i = 0; i < qxGetNumberOfElements(host); ++i) {
        values.emplace_back(qxhost::getRealAsDouble(host, i), qxhost::getImagAsDouble(host, i));
    }
    return values;
}

// A device array on the current device with the sizes, class and complexity, holding the values
// as the class stores them.
inline boost::shared_ptr<Corvantis::GPU::DevPtr> uploadValues(
    const std::vector<size_t>& dims, qxClassID cls, qxComplexity complexity,
    const std::vector<std::complex<double>>& values)
{
    qxArray* host = qxCreateNumericArray_730(dims.size(), dims.data(), cls, complexity);
    for (size_t i = 0; i < values.size(); ++i) {
        qxhost::setFromDouble(host, i, values[i].real(), values[i].imag());
    }
    boost::shared_ptr<Corvantis::GPU::DevPtr> p = Corvantis::GPU::DevPtr::build(
        host, true, Corvantis::GPU::CuDevMgr::getInstance().getCurrentDev());
    qxDestroyArray(host);
    return p;
}

// The elements of a device array, read back through the host.
inline std::vector<std::complex<double>> downloadValues(const Corvantis::GPU::DevPtr& p)
{
    qxArray* host = p.retrieve();
    std::vector<std::complex<double>> values = valuesOf(host);
    qxDestroyArray(host);
    return values;
}

inline std::vector<uint64_t> dimsOf(const Corvantis::GPU::DevPtr& p)
{
    return std::vector<uint64_t>(p.getDimensions(), p.getDimensions() + p.getNDims());
}

}  // namespace gputest
