#include "dataops/diagimpl.h"

#include <algorithm>

#include "gpu/main/devmethods.h"
#include "gpu/main/kernelidentifier.h"
#include "gpu/main/onedimensionalkernelinvocation.h"
#include "gpu/main/ptxerrorcodes.h"
#include "qx.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::dataops {

namespace {

int elementCountOf(const DevPtr& a)
{
    return elementCountToInt(a.getDimensions()[0] * a.getDimensions()[1]);
}

// |k| + n as the side of the square matrix. A side beyond 32 bits would not address the
// diagonal the kernel writes, so it is refused rather than wrapped.
int diagonalMatrixSide(int64_t k, int n)
{
    const uint64_t magnitude = k < 0 ? 0 - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
    const uint64_t side = magnitude > static_cast<uint64_t>(INT64_MAX) ? UINT64_MAX
                                                                       : magnitude + n;
    return qxCheckMN(elementCountToInt(side), 1, 1);
}

}  // namespace

void runDiagKernel(boost::shared_ptr<DevPtr> matrix, boost::shared_ptr<DevPtr> vector,
                   int64_t k, const char* name)
{
    const int n = elementCountOf(*vector);
    OneDimensionalKernelInvocation invocation(
        makeKernelIdentifier(name, matrix->getClass(), matrix->getComplexity()), n,
        vector->getDevice());
    KernelCall& call = invocation.getCall();
    call.addPointer(matrix->ptr());
    call.addPointer(vector->ptr());
    call.addScalarValue<uint64_t>(matrix->getDimensions()[0]);
    call.addScalarValue<int64_t>(k);
    throwIfPtxError(invocation.run());
}

boost::shared_ptr<DevPtr> diagVectorToMatrix(boost::shared_ptr<DevPtr> vector, int64_t k)
{
    const int n = elementCountOf(*vector);
    const uint64_t side = static_cast<uint64_t>(diagonalMatrixSide(k, n));
    const uint64_t dims[2] = {side, side};
    boost::shared_ptr<DevPtr> result =
        gpuZeros(2, dims, vector->getClass(), vector->getComplexity());
    runDiagKernel(result, vector, k, "diagvectomat");
    return result;
}

boost::shared_ptr<DevPtr> diagMatrixToVector(boost::shared_ptr<DevPtr> matrix, int64_t k)
{
    if (matrix->getNumel() == 0) {
        const uint64_t empty[2] = {0, 0};
        return gpuZeros(2, empty, matrix->getClass(), matrix->getComplexity());
    }
    const int64_t rows = elementCountToInt64(matrix->getDimensions()[0]);
    const int64_t cols = elementCountToInt64(matrix->getDimensions()[1]);
    int64_t len = k > 0 ? std::min(cols - k, rows) : std::min(rows + k, cols);
    if (len < 0) {
        len = 0;
    }
    const uint64_t dims[2] = {static_cast<uint64_t>(len), 1};
    boost::shared_ptr<DevPtr> result =
        DevPtr::build(2, dims, matrix->getClass(), matrix->getComplexity(),
                      CuDevMgr::getInstance().getCurrentDev());
    if (len > 0) {
        runDiagKernel(matrix, result, k, "diagmattovec");
    }
    return result;
}

}  // namespace Corvantis::GPU::dataops
