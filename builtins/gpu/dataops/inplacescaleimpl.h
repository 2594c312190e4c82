// Multiplication of a device array in place by a factor held on the device.
#pragma once

#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"

namespace Corvantis::GPU::dataops {

// data itself, each element multiplied by the first element of factor taken in data's class
// (a factor of another class is converted first; a complex factor gives its real part).
// An empty factor raises "zephyrix:gpu:inPlaceScale:EmptyFactor".
boost::shared_ptr<DevPtr> inPlaceScaleImpl(boost::shared_ptr<DevPtr> data,
                                           boost::shared_ptr<DevPtr> factor);

}  // namespace Corvantis::GPU::dataops
