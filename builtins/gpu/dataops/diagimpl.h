// The k-th diagonal of a device matrix, in both directions.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"

namespace Corvantis::GPU::dataops {

// Runs the diagonal kernel name ("diagvectomat" or "diagmattovec") over the vector's elements:
// vector element i pairs with matrix element (i + max(0, -k), i + max(0, k)).
void runDiagKernel(boost::shared_ptr<DevPtr> matrix, boost::shared_ptr<DevPtr> vector,
                   int64_t k, const char* name);

// A square zero matrix with the vector on its k-th diagonal, on the current device.
boost::shared_ptr<DevPtr> diagVectorToMatrix(boost::shared_ptr<DevPtr> vector, int64_t k);
// The k-th diagonal of the matrix as a column, on the current device (0 x 0 for an empty
// matrix).
boost::shared_ptr<DevPtr> diagMatrixToVector(boost::shared_ptr<DevPtr> matrix, int64_t k);

}  // namespace Corvantis::GPU::dataops
