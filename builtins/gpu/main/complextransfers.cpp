// Complex transfers need the built-in "complex" and "decomplex" kernels; until the kernel
// machinery is part of the module they refuse with a clear error.
#include "main/complextransfers.h"

#include <cstdlib>

namespace Corvantis::GPU {

namespace {

[[noreturn]] void raiseNotAvailable()
{
    qxErrMsgIdAndTxt("zephyrix:gpu:NotAvailable",
                     "Complex data transfers are not available in this build.");
    std::abort();  // not reached: the host's error call leaves by unwinding
}

}  // namespace

void uploadComplex(unsigned int, const qxArray*, uint64_t, boost::shared_ptr<CuDev>)
{
    raiseNotAvailable();
}

int downloadComplex(unsigned int, qxArray*, uint64_t, boost::shared_ptr<CuDev>)
{
    raiseNotAvailable();
}

}  // namespace Corvantis::GPU
