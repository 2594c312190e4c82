// Upper and lower triangular parts of a device matrix.
#pragma once

#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"

namespace Corvantis::GPU::dataops {

enum TriangularMode : int {
    // On and above the k-th diagonal.
    TriangularUpper = 0,
    // On and below the k-th diagonal.
    TriangularLower = 1,
    // Below the diagonal, ones on it: the L factor of an LU factorization.
    TriangularLowerUnitDiagonal = 2
};

// Writes the part of src that mode selects into dst (same shape), zeros elsewhere. src and dst
// may be the same array.
void triangularImpl(boost::shared_ptr<DevPtr> src, boost::shared_ptr<DevPtr> dst, int k,
                    TriangularMode mode);

}  // namespace Corvantis::GPU::dataops
