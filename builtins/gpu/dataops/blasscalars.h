// The scalar factors of the products and the host form of a complex result.
#pragma once

#include "dataops/gpublaswrapper.h"
#include "qx.h"

namespace Corvantis::GPU::dataops {

template <typename T>
T oneScalar();
template <typename T>
T zeroScalar();

template <>
inline double oneScalar<double>()
{
    return 1.0;
}
template <>
inline float oneScalar<float>()
{
    return 1.0f;
}
template <>
inline DoubleComplex oneScalar<DoubleComplex>()
{
    return DoubleComplex{1.0, 0.0};
}
template <>
inline SingleComplex oneScalar<SingleComplex>()
{
    return SingleComplex{1.0f, 0.0f};
}
template <>
inline double zeroScalar<double>()
{
    return 0.0;
}
template <>
inline float zeroScalar<float>()
{
    return 0.0f;
}
template <>
inline DoubleComplex zeroScalar<DoubleComplex>()
{
    return DoubleComplex{0.0, 0.0};
}
template <>
inline SingleComplex zeroScalar<SingleComplex>()
{
    return SingleComplex{0.0f, 0.0f};
}

// A new complex host scalar (double or single) from its two parts.
qxArray* makeComplexScalar(double re, double im);
qxArray* makeComplexScalar(float re, float im);

}  // namespace Corvantis::GPU::dataops
