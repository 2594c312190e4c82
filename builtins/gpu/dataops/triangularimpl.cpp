#include "dataops/triangularimpl.h"

#include <cstdint>
#include <string>

#include "gpu/main/kernelidentifier.h"
#include "gpu/main/ptxerrorcodes.h"
#include "gpu/main/twodimensionalkernelinvocation.h"

namespace Corvantis::GPU::dataops {

namespace {

// Empty for an unknown mode, which the registry then refuses.
std::string triangularKernelName(TriangularMode mode)
{
    switch (mode) {
    case TriangularUpper:
        return "triu";
    case TriangularLower:
        return "tril";
    case TriangularLowerUnitDiagonal:
        return "triloneondiag";
    }
    return "";
}

}  // namespace

void triangularImpl(boost::shared_ptr<DevPtr> src, boost::shared_ptr<DevPtr> dst, int k,
                    TriangularMode mode)
{
    const uint64_t rows = src->getDimensions()[0];
    const uint64_t cols = src->getDimensions()[1];
    TwoDimensionalKernelInvocation invocation(
        makeKernelIdentifier(triangularKernelName(mode), src->getClass(), src->getComplexity()),
        static_cast<uint32_t>(rows), static_cast<uint32_t>(cols), src->getDevice());
    invocation.addPointer(dst->ptr());
    invocation.addPointer(src->ptr());
    invocation.addScalar(k);
    throwIfPtxError(invocation.run());
}

}  // namespace Corvantis::GPU::dataops
