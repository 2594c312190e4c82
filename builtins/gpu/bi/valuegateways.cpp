// Gateways on host values: C type sizes, deep copies and the named-operation dispatch.
#include <string>

#include "bi/gatewaycounts.h"
#include "bi/gateways.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU {

void cTypeSizeGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[])
{
    checkCounts(nlhs, 1, nrhs, 1, 1);
    const std::string name = qxArrayToStdString(prhs[0]);
    plhs[0] = qxCreateDoubleScalar(static_cast<double>(cTypeSize(name)));
}

void fevalGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[])
{
    qxErrMsgIdAndTxt("zephyrix:gpu:NotAvailable",
                     "Named GPU operations are not available in this build.");
}

void deepCopyGateway(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[])
{
    for (int i = 0; i < nrhs && i < nlhs; ++i) {
        plhs[i] = qxCreateDeepCopy(prhs[i]);
    }
}

}  // namespace Corvantis::GPU
