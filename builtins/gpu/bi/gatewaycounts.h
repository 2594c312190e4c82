// The count checks of the builtin gateways.
#pragma once

namespace Corvantis::GPU {

// Raises the host's count errors, checked in this order: too many outputs, too many inputs,
// too few inputs.
void checkCounts(int nlhs, int maxOut, int nrhs, int minIn, int maxIn);

}  // namespace Corvantis::GPU
