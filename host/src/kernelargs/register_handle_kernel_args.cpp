// Makes handleKernelArgs reachable through inCallFcn as soon as the interpreter library loads.
#include "handle_kernel_args.h"
#include "interpreter.h"

namespace {

const bool registered = [] {
    qxhost::registerHostFunction(qxhost::kernelargs::kHandleKernelArgsName, qxhost::kernelargs::handleKernelArgs);
    return true;
}();

}  // namespace
