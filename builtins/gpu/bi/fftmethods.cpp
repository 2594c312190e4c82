#include "bi/fftmethods.h"

#include "bi/carddata.h"
#include "dataops/fftimpl.h"
#include "dataops/inplacescaleimpl.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::gpumethod {

namespace {

const char* const gpuArrayScalar = "zephyrix.gpu.GPUArray scalar";

}  // namespace

HiddenTransformMethod::HiddenTransformMethod(qcos::COSClass* owner, const char* name,
                                             const char* entryTrace, Transform transform)
    : NameAttrMethodInfo(owner, name, 1, 1), entryTrace(entryTrace), transform(transform)
{
    signature->addOutput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
}

bool HiddenTransformMethod::isVisible() const
{
    return false;
}

void HiddenTransformMethod::invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                                   const qcos::COSValue* in)
{
    GPU_TRACE("%s", entryTrace);
    const CardData* data = QCOS::cardDataFromArray(in[0].array, owner, true, 1);
    boost::shared_ptr<DevPtr> result = transform(data->getDevPtr());
    nout = 1;
    out[0] = qcos::COSValue::fromArray(CardData::create(result));
}

HiddenFFT::HiddenFFT(qcos::COSClass* owner)
    : HiddenTransformMethod(owner, "hFft", "Entering HiddenFFT\n", &dataops::fftImpl)
{
}

HiddeniFFT::HiddeniFFT(qcos::COSClass* owner)
    : HiddenTransformMethod(owner, "hiFft", "Entering HiddeniFFT\n", &dataops::ifftImpl)
{
}

HiddenFFT2::HiddenFFT2(qcos::COSClass* owner)
    : HiddenTransformMethod(owner, "hFft2", "Entering HiddenFFT2\n", &dataops::fft2Impl)
{
}

HiddeniFFT2::HiddeniFFT2(qcos::COSClass* owner)
    : HiddenTransformMethod(owner, "hiFft2", "Entering HiddeniFFT2\n", &dataops::ifft2Impl)
{
}

HiddenInPlaceScale::HiddenInPlaceScale(qcos::COSClass* owner)
    : NameAttrMethodInfo(owner, "hInPlaceScale", 1, 1)
{
    signature->addOutput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
}

bool HiddenInPlaceScale::isVisible() const
{
    return false;
}

void HiddenInPlaceScale::invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                                const qcos::COSValue* in)
{
    GPU_TRACE("Entering InPlaceScale\n");
    const CardData* data = QCOS::cardDataFromArray(in[0].array, owner, true, 1);
    boost::shared_ptr<DevPtr> a = data->getDevPtr();
    const CardData* factor = QCOS::cardDataFromArray(in[1].array, owner, true, 1);
    boost::shared_ptr<DevPtr> result = dataops::inPlaceScaleImpl(a, factor->getDevPtr());
    nout = 1;
    out[0] = qcos::COSValue::fromArray(CardData::create(result));
}

}  // namespace Corvantis::GPU::gpumethod
