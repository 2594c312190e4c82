#include "bi/triupperlowermethods.h"

#include <algorithm>
#include <limits>
#include <string>

#include <boost/shared_ptr.hpp>

#include "bi/methodarguments.h"
#include "dataops/triangularimpl.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::gpumethod {

int clampDiagonalOffset(int64_t k, uint64_t rows, uint64_t cols)
{
    const uint64_t intMax = static_cast<uint64_t>(std::numeric_limits<int>::max());
    const int64_t extent = static_cast<int64_t>(std::min(std::max(rows, cols), intMax));
    return static_cast<int>(std::clamp(k, -extent, extent));
}

HiddenTrilTriuMethod::HiddenTrilTriuMethod(qcos::COSClass* owner, uint32_t lower)
    : NameAttrMethodInfo(owner, lower != 0 ? "hTril" : "hTriu", 1, 1), lower(lower)
{
    signature->addOutput("zephyrix.gpu.GPUArray scalar");
    signature->addInput("any");
    signature->addInput("any");
}

void HiddenTrilTriuMethod::invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                                  const qcos::COSValue* in)
{
    const std::string name = getName();
    const qxArray* arg = in[0].array;
    const CardData* data = QCOS::cardDataFromArray(arg, owner, true, 1);
    const boost::shared_ptr<DevPtr> a = data->getDevPtr();
    const bool reusable = mayChangeInPlace(arg, a);
    if (a->getNDims() > 2) {
        const std::string id = "zephyrix:gpu:" + name + ":unsupportedNDims";
        qxErrMsgIdAndTxt(id.c_str(), "First input must be 2D.");
    }
    const uint64_t rows = a->getDimensions()[0];
    const uint64_t cols = a->getDimensions()[1];
    const size_t dims[2] = {static_cast<size_t>(rows), static_cast<size_t>(cols)};
    const int64_t k = kthDiagonalArg(in[1].array, dims, name, false);
    // The offset as given (saturated to int for the text); the kernel gets it clamped.
    GPU_TRACE("diagonal value is %d\n",
              static_cast<int>(std::clamp<int64_t>(k, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max())));
    const int offset = clampDiagonalOffset(k, rows, cols);

    MethodDestination dst(arg, a, reusable);
    dataops::triangularImpl(a, dst.array(), offset,
                            lower != 0 ? dataops::TriangularLower : dataops::TriangularUpper);
    out[0] = dst.release();
    nout = 1;
}

}  // namespace Corvantis::GPU::gpumethod
