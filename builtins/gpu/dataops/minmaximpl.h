// MIN and MAX of a device vector by absolute value: the element of smallest or largest
// magnitude (with its sign) and its 1-based index, both as host arrays.
#pragma once

#include <cstdint>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"
#include "qx.h"

namespace Corvantis::GPU::dataops {

// The 1-based index of the first element of extreme absolute value among n elements at device
// address x with increment inc; 0 for n = 0.
typedef boost::function<int64_t(int64_t n, const double* x, int64_t inc)> DoubleExtremeIndexFn;
typedef boost::function<int64_t(int64_t n, const float* x, int64_t inc)> SingleExtremeIndexFn;

// flag 0: smallest absolute value (i?amin), 1: largest (i?amax); any other flag gives an
// empty function.
DoubleExtremeIndexFn makeDoubleExtremeIndexFn(int flag);
SingleExtremeIndexFn makeSingleExtremeIndexFn(int flag);

// The registered operations "max" and "min", with the builtin gateway convention. Outputs: the
// element, and with two outputs its index as a double.
void maxGateway(int nlhs, qxArray** plhs, int nrhs, const qxArray** prhs);
void minGateway(int nlhs, qxArray** plhs, int nrhs, const qxArray** prhs);

// flag 0 MIN, 1 MAX: the argument checks, then the computation for the class.
void minMaxImpl(int flag, int nlhs, qxArray** plhs, int nrhs, const qxArray** prhs);

// plhs[0] the element found by indexFn (also for nlhs 0), plhs[1] its index when nlhs > 1.
// A vector without elements gives empty arrays.
void minMaxDouble(int nlhs, qxArray** plhs, boost::shared_ptr<DevPtr> x,
                  DoubleExtremeIndexFn indexFn);
void minMaxSingle(int nlhs, qxArray** plhs, boost::shared_ptr<DevPtr> x,
                  SingleExtremeIndexFn indexFn);

}  // namespace Corvantis::GPU::dataops
