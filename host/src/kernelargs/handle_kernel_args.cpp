// zephyrix.internal.gpu.handleKernelArgs: the description of a user kernel.
#include "handle_kernel_args.h"

#include <string>
#include <vector>

#include "kernel_description.h"

namespace qxhost::kernelargs {

const char* const kHandleKernelArgsName = "zephyrix.internal.gpu.handleKernelArgs";

void handleKernelArgs(int nlhs, qxArray** plhs, int nrhs, qxArray** prhs) {
    if (nlhs > 1) qxErrMsg(qxTOO_MANY_OUTPUTS);
    if (nrhs > 3) qxErrMsg(qxTOO_MANY_INPUTS);
    if (nrhs < 1) qxErrMsg(qxTOO_FEW_INPUTS);
    std::vector<std::string> texts;
    for (int i = 0; i < nrhs; ++i) {
        if (!prhs[i] || !qxIsChar(prhs[i]))
            qxErrMsgIdAndTxt("Quivex:handleKernelArgs:notText", "Argument %d must be a char array.", i + 1);
        texts.push_back(qxArrayToStdString(prhs[i]));
    }
    plhs[0] = kernelDescriptionCell(describeKernel(texts));
}

}  // namespace qxhost::kernelargs
