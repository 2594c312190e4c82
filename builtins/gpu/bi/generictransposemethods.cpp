#include "bi/generictransposemethods.h"

#include <cctype>
#include <string>

#include <boost/shared_ptr.hpp>

#include "bi/methodarguments.h"
#include "dataops/generictransposeimpl.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::gpumethod {

TransposeCtransposeMethod::TransposeCtransposeMethod(qcos::COSClass* owner, uint32_t conjugate)
    : NameAttrMethodInfo(owner, conjugate != 0 ? "ctranspose" : "transpose", 0, 1),
      conjugate(conjugate)
{
    signature->addOutput("zephyrix.gpu.GPUArray scalar");
    signature->addInput("any");
}

void TransposeCtransposeMethod::invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                                       const qcos::COSValue* in)
{
    const qxArray* arg = in[0].array;
    const CardData* data = QCOS::cardDataFromArray(arg, owner, true, 1);
    const boost::shared_ptr<DevPtr> a = data->getDevPtr();
    const uint64_t rows = a->getDimensions()[0];
    const uint64_t cols = a->getDimensions()[1];
    const bool canReuse = rows == cols && mayChangeInPlace(arg, a);

    std::string name = getName();
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (a->getNDims() > 2) {
        const std::string id = "zephyrix:gpu:" + name + ":unsupportedNDims";
        qxErrMsgIdAndTxt(id.c_str(), "%s on ND array is not defined.", name.c_str());
    }
    const bool complex = a->getComplexity() == qxCOMPLEX;
    if (conjugate != 0 && complex && !a->isFloat()) {
        const std::string id = "zephyrix:gpu:" + name + ":FloatOnly";
        qxErrMsgIdAndTxt(id.c_str(), "%s does not support complex integers.", name.c_str());
    }
    const bool wantConjugate = conjugate != 0 && complex;
    GPU_TRACE("Calling Impl with wantConjugate = %d and canReuse = %d\n", wantConjugate ? 1 : 0,
              canReuse ? 1 : 0);

    MethodDestination dst(arg, a, canReuse);
    dataops::transposeImpl(a, dst.array(), wantConjugate);
    out[0] = dst.release();
    nout = 1;
}

}  // namespace Corvantis::GPU::gpumethod
