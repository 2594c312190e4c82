// NORM of a device vector: its Euclidean norm as a host scalar of the vector's class.
#pragma once

#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"
#include "qx.h"

namespace Corvantis::GPU::dataops {

// The registered operation "norm", with the builtin gateway convention.
void normGateway(int nlhs, qxArray** plhs, int nrhs, const qxArray** prhs);

// The BLAS 2-norm of every element of a real double or single array; 0 for no elements.
double vectorDnrm2(boost::shared_ptr<DevPtr> x);
float vectorSnrm2(boost::shared_ptr<DevPtr> x);

}  // namespace Corvantis::GPU::dataops
