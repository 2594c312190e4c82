// Gateways on host values: C type sizes, deep copies and the named-operation dispatch.
#include <string>

#include "bi/gatewaycounts.h"
#include "bi/gateways.h"
#include "dataops/opregistry.h"
#include "util/gpuutil.h"
#include "util/hostarray.h"

namespace Corvantis::GPU {

void cTypeSizeGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[])
{
    checkCounts(nlhs, 1, nrhs, 1, 1);
    const std::string name = qxArrayToStdString(prhs[0]);
    plhs[0] = qxCreateDoubleScalar(static_cast<double>(cTypeSize(name)));
}

void fevalGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[])
{
    if (nrhs < 2) {
        qxErrMsgIdAndTxt("zephyrix:gpu:TooFewInputs", "At least two input arguments required.");
    }
    if (hostClassId(prhs[0]) != qxCHAR_CLASS) {
        qxErrMsgIdAndTxt("zephyrix:gpu:FirstArgNotChar", "First argument must be a function name.");
    }
    // The operation sees the inputs after the name and sets its own bound on the outputs.
    OpRegistry::feval(qxArrayToStdString(prhs[0]), nlhs, plhs, nrhs - 1, prhs + 1);
}

void deepCopyGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[])
{
    for (int i = 0; i < nrhs && i < nlhs; ++i) {
        plhs[i] = qxCreateDeepCopy(prhs[i]);
    }
}

}  // namespace Corvantis::GPU
