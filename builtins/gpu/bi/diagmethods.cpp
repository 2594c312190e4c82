#include "bi/diagmethods.h"

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "bi/carddata.h"
#include "dataops/diagimpl.h"
#include "gpu/main/devmethods.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::gpumethod {

HiddenDiagMethod::HiddenDiagMethod(qcos::COSClass* owner)
    : NameAttrMethodInfo(owner, "hDiag", 1, 1)
{
    signature->addOutput("zephyrix.gpu.GPUArray scalar");
    signature->addInput("zephyrix.gpu.GPUArray scalar");
    signature->addInput("any");
}

void HiddenDiagMethod::invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                              const qcos::COSValue* in)
{
    const CardData* data = QCOS::cardDataFromArray(in[0].array, owner, true, 1);
    const boost::shared_ptr<DevPtr> a = data->getDevPtr();
    if (a->getNDims() > 2) {
        qxErrMsgIdAndTxt("zephyrix:gpu:diag:unsupportedNDims", "First input must be 2D for DIAG.");
    }
    const size_t dims[2] = {static_cast<size_t>(a->getDimensions()[0]),
                            static_cast<size_t>(a->getDimensions()[1])};
    const int64_t k = kthDiagonalArg(in[1].array, dims, "diag", true);
    const boost::shared_ptr<DevPtr> result = a->getNumel() != 0 && gpuIsVector(a)
                                                 ? dataops::diagVectorToMatrix(a, k)
                                                 : dataops::diagMatrixToVector(a, k);
    nout = 1;
    out[0] = qcos::COSValue::fromArray(CardData::create(result));
}

}  // namespace Corvantis::GPU::gpumethod
