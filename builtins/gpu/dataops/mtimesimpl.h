// The matrix product of two device matrices.
#pragma once

#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"

namespace Corvantis::GPU::dataops {

// a times b, both single or double matrices on the current device. A single operand makes the
// product single, a complex one makes it complex.
boost::shared_ptr<DevPtr> mtimesImpl(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b);

// Raises for operands the product does not accept.
void validateMtimesInputs(const boost::shared_ptr<DevPtr>& a, const boost::shared_ptr<DevPtr>& b);

// The products of operands that share one element type.
boost::shared_ptr<DevPtr> mtimesRealDouble(boost::shared_ptr<DevPtr> a,
                                           boost::shared_ptr<DevPtr> b);
boost::shared_ptr<DevPtr> mtimesComplexDouble(boost::shared_ptr<DevPtr> a,
                                              boost::shared_ptr<DevPtr> b);
boost::shared_ptr<DevPtr> mtimesRealSingle(boost::shared_ptr<DevPtr> a,
                                           boost::shared_ptr<DevPtr> b);
boost::shared_ptr<DevPtr> mtimesComplexSingle(boost::shared_ptr<DevPtr> a,
                                              boost::shared_ptr<DevPtr> b);

}  // namespace Corvantis::GPU::dataops
