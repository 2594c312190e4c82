// Copy of a rectangular block between device matrices with different leading dimensions.
#pragma once

#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"

namespace Corvantis::GPU::dataops {

// dst[r + c * dstLd] = src[r + c * srcLd] for the rows x cols block. Either array holding
// fewer than rows x cols elements is refused before any kernel work.
void copyMatrix(boost::shared_ptr<DevPtr> src, int srcLd, boost::shared_ptr<DevPtr> dst,
                int dstLd, int rows, int cols);

}  // namespace Corvantis::GPU::dataops
