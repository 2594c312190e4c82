// Host math core: dimension arguments.
#include "mathcore.h"

#include <cmath>

extern "C" {

uint64_t mathcoreGetDimArg(const qxArray* arg) {
    bool usable = arg && qxIsScalar(arg) && !qxIsSparse(arg) && !qxIsComplex(arg) &&
                  (qxIsNumeric(arg) || qxIsLogical(arg));
    double d = usable ? qxGetScalar(arg) : 0.0;
    if (!usable || !std::isfinite(d) || d < 1.0 || d != std::floor(d) || d > 9007199254740992.0)
        qxErrMsgIdAndTxt("Quivex:getdimarg:dimensionMustBePositiveInteger",
                         "Dimension argument must be a positive integer scalar within indexing range.");
    return static_cast<uint64_t>(d) - 1;
}

}  // extern "C"
