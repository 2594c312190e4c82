// The count checks of the builtin gateways.
#include "bi/gatewaycounts.h"

#include "qx.h"

namespace Corvantis::GPU {

void checkCounts(int nlhs, int maxOut, int nrhs, int minIn, int maxIn)
{
    if (nlhs > maxOut) {
        qxErrMsg(qxTOO_MANY_OUTPUTS);
    }
    if (nrhs > maxIn) {
        qxErrMsg(qxTOO_MANY_INPUTS);
    }
    if (nrhs < minIn) {
        qxErrMsg(qxTOO_FEW_INPUTS);
    }
}

}  // namespace Corvantis::GPU
