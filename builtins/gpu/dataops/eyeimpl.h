// The identity pattern on a device matrix.
#pragma once

#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"

namespace Corvantis::GPU::dataops {

// Writes ones on the main diagonal of dst, a zero-filled real matrix.
void eyeImpl(boost::shared_ptr<DevPtr> dst);

}  // namespace Corvantis::GPU::dataops
