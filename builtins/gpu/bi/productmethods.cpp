#include "bi/productmethods.h"

#include <boost/shared_ptr.hpp>

#include "bi/carddata.h"
#include "bi/methodarguments.h"
#include "dataops/dotimpl.h"
#include "dataops/mtimesimpl.h"

namespace Corvantis::GPU::gpumethod {

namespace {

const char* const gpuArrayScalar = "zephyrix.gpu.GPUArray scalar";

void declareTwoArraysInOneOut(qcos::COSMethodSignature* signature)
{
    signature->addOutput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
}

}  // namespace

HiddenDotMethod::HiddenDotMethod(qcos::COSClass* owner) : NameAttrMethodInfo(owner, "hDot", 1, 1)
{
    declareTwoArraysInOneOut(signature);
}

void HiddenDotMethod::invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                             const qcos::COSValue* in)
{
    const boost::shared_ptr<DevPtr> a = argumentArray(in[0], owner);
    const boost::shared_ptr<DevPtr> b = argumentArray(in[1], owner);
    out[0] = qcos::COSValue::fromArray(dataops::dotImpl(a, b));
    nout = 1;
}

HiddenMtimesMethod::HiddenMtimesMethod(qcos::COSClass* owner)
    : NameAttrMethodInfo(owner, "hMtimes", 1, 1)
{
    declareTwoArraysInOneOut(signature);
}

void HiddenMtimesMethod::invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                                const qcos::COSValue* in)
{
    const boost::shared_ptr<DevPtr> a = argumentArray(in[0], owner);
    const boost::shared_ptr<DevPtr> b = argumentArray(in[1], owner);
    out[0] = qcos::COSValue::fromArray(CardData::create(dataops::mtimesImpl(a, b)));
    nout = 1;
}

}  // namespace Corvantis::GPU::gpumethod
