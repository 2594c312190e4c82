#include "bi/elementwisemethods.h"

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "bi/carddata.h"
#include "bi/methodarguments.h"
#include "gpu/main/devmethods.h"
#include "qx.h"

namespace Corvantis::GPU::gpumethod {

namespace {

const char* const gpuArrayScalar = "zephyrix.gpu.GPUArray scalar";

// The kernels read b at a's indices and the parts at the result's indices, on the device of
// the first operand: pairs that do not fit are refused before they run.
void checkComparable(const DevPtr& a, const DevPtr& b)
{
    if (a.getNumel() != b.getNumel()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:hElementwiseComparison:SizeMismatch",
                         "Both arrays must have the same number of elements.");
    }
    b.getDevice();
}

void checkParts(const DevPtr& re, const DevPtr& im)
{
    if (re.getComplexity() == qxCOMPLEX || im.getComplexity() == qxCOMPLEX) {
        qxErrMsgIdAndTxt("zephyrix:gpu:hComplex:ComplexInput",
                         "The real and imaginary parts must be real arrays.");
    }
    if (re.getClass() != im.getClass()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:hComplex:ClassMismatch",
                         "The real and imaginary parts must be of the same class.");
    }
    const uint64_t nRe = re.getNumel();
    const uint64_t nIm = im.getNumel();
    if (nRe != nIm && nRe != 1 && nIm != 1) {
        qxErrMsgIdAndTxt("zephyrix:gpu:hComplex:SizeMismatch",
                         "The real and imaginary parts must have the same number of elements, "
                         "or one of them exactly one.");
    }
    im.getDevice();
}

}  // namespace

HiddenComparisonMethod::HiddenComparisonMethod(qcos::COSClass* owner)
    : NameAttrMethodInfo(owner, "hElementwiseComparison", 1, 1)
{
    signature->addOutput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
    signature->addInput("logical scalar");
}

void HiddenComparisonMethod::invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                                    const qcos::COSValue* in)
{
    const boost::shared_ptr<DevPtr> a = argumentArray(in[0], owner);
    const boost::shared_ptr<DevPtr> b = argumentArray(in[1], owner);
    checkComparable(*a, *b);
    const boost::shared_ptr<DevPtr> result = in[2].asLogical()
                                                 ? gpuIsEqualWithEqualNaNsElementwise(a, b)
                                                 : gpuIsEqualElementwise(a, b);
    nout = 1;
    out[0] = qcos::COSValue::fromArray(CardData::create(result));
}

HiddenComplexMethod::HiddenComplexMethod(qcos::COSClass* owner)
    : NameAttrMethodInfo(owner, "hComplex", 1, 1)
{
    signature->addOutput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
    signature->setNumOptionalInputs(1);
}

void HiddenComplexMethod::invoke(void*, unsigned int& nout, qcos::COSValue* out, int nin,
                                 const qcos::COSValue* in)
{
    const boost::shared_ptr<DevPtr> re = argumentArray(in[0], owner);
    boost::shared_ptr<DevPtr> result;
    if (nin < 2) {
        result = gpuMustBeComplex(re);
    } else {
        const boost::shared_ptr<DevPtr> im = argumentArray(in[1], owner);
        checkParts(*re, *im);
        const uint64_t nRe = re->getNumel();
        const uint64_t nIm = im->getNumel();
        const bool reIsScalar = nRe != nIm && nRe == 1;
        const bool imIsScalar = nRe != nIm && nIm == 1;
        result = gpuComplex(re, reIsScalar, im, imIsScalar);
    }
    nout = 1;
    out[0] = qcos::COSValue::fromArray(CardData::create(result));
}

}  // namespace Corvantis::GPU::gpumethod
