// One- and two-dimensional complex transforms of device arrays through the FFT library,
// forward and inverse (unnormalised).
#pragma once

#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"

namespace Corvantis::GPU::dataops {

// Direction of a transform, and the complex-to-complex transform types.
constexpr int fftForward = -1;
constexpr int fftInverse = 1;
constexpr int fftSingleComplex = 0x29;
constexpr int fftDoubleComplex = 0x69;

// Along the first non-singleton dimension, batched over the later dimensions.
boost::shared_ptr<DevPtr> fftImpl(boost::shared_ptr<DevPtr> x);
boost::shared_ptr<DevPtr> ifftImpl(boost::shared_ptr<DevPtr> x);
// Over the first two dimensions, batched over the pages.
boost::shared_ptr<DevPtr> fft2Impl(boost::shared_ptr<DevPtr> x);
boost::shared_ptr<DevPtr> ifft2Impl(boost::shared_ptr<DevPtr> x);

// A new complex array of x's class and shape holding the transform; a one-element input comes
// back as a copy. The double routines convert data of a class other than single and double to
// double first, so its transform is a complex double array.
boost::shared_ptr<DevPtr> fft1dSingle(boost::shared_ptr<DevPtr> x, int direction, int type);
boost::shared_ptr<DevPtr> fft1dDouble(boost::shared_ptr<DevPtr> x, int direction, int type);
boost::shared_ptr<DevPtr> fft2dSingle(boost::shared_ptr<DevPtr> x, int direction, int type);
boost::shared_ptr<DevPtr> fft2dDouble(boost::shared_ptr<DevPtr> x, int direction, int type);

}  // namespace Corvantis::GPU::dataops
