// Left division A\B of real device matrices by LU factorization and solve.
#pragma once

#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"

namespace Corvantis::GPU::dataops {

// A\B for real single or double matrices with as many rows each, on the current device; single
// when either is single. A singular A warns and the solve goes on.
boost::shared_ptr<DevPtr> mldivideImpl(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b);

// Raises for operands that A\B does not accept.
void validateMldivideInputs(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b);

// A\B for validated operands of one class.
boost::shared_ptr<DevPtr> mldivideDouble(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b);
boost::shared_ptr<DevPtr> mldivideSingle(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b);

}  // namespace Corvantis::GPU::dataops
