// The scalar factors of the products and the host form of a complex result.
#pragma once

#include <type_traits>

#include "dataops/gpublaswrapper.h"
#include "qx.h"

namespace Corvantis::GPU::dataops {

// 1 and 0 of a real type, or of a complex type as its (real, imaginary) pair.
template <typename T>
T oneScalar()
{
    if constexpr (std::is_floating_point_v<T>) {
        return T(1);
    } else {
        return T{1, 0};
    }
}

template <typename T>
T zeroScalar()
{
    return T{};
}

// A new complex host scalar (double or single) from its two parts.
qxArray* makeComplexScalar(double re, double im);
qxArray* makeComplexScalar(float re, float im);

}  // namespace Corvantis::GPU::dataops
