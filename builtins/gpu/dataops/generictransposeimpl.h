// Transpose and conjugate transpose of a device matrix.
#pragma once

#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"

namespace Corvantis::GPU::dataops {

// Reshapes dst to cols x rows of src and writes the transpose of src into it (conjugated when
// wantConjugate is set). src and dst sharing storage transposes a square matrix in place.
void transposeImpl(boost::shared_ptr<DevPtr> src, boost::shared_ptr<DevPtr> dst,
                   bool wantConjugate);

}  // namespace Corvantis::GPU::dataops
