#include "bi/fftmethods.h"

#include <boost/shared_ptr.hpp>

#include "bi/carddata.h"
#include "dataops/fftimpl.h"
#include "dataops/inplacescaleimpl.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::gpumethod {

namespace {

const char* const gpuArrayScalar = "zephyrix.gpu.GPUArray scalar";

typedef boost::shared_ptr<DevPtr> (*Transform)(boost::shared_ptr<DevPtr>);

void declareOneArrayInOut(qcos::COSMethodSignature* signature)
{
    signature->addOutput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
}

void invokeTransform(Transform transform, qcos::COSClass* owner, unsigned int& nout,
                     qcos::COSValue* out, const qcos::COSValue* in)
{
    const CardData* data = QCOS::cardDataFromArray(in[0].array, owner, true, 1);
    boost::shared_ptr<DevPtr> result = transform(data->getDevPtr());
    nout = 1;
    out[0] = qcos::COSValue::fromArray(CardData::create(result));
}

}  // namespace

HiddenFFT::HiddenFFT(qcos::COSClass* owner) : NameAttrMethodInfo(owner, "hFft", 1, 1)
{
    declareOneArrayInOut(signature);
}

bool HiddenFFT::isVisible() const
{
    return false;
}

void HiddenFFT::invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                       const qcos::COSValue* in)
{
    GPU_TRACE("Entering HiddenFFT\n");
    invokeTransform(&dataops::fftImpl, owner, nout, out, in);
}

HiddeniFFT::HiddeniFFT(qcos::COSClass* owner) : NameAttrMethodInfo(owner, "hiFft", 1, 1)
{
    declareOneArrayInOut(signature);
}

bool HiddeniFFT::isVisible() const
{
    return false;
}

void HiddeniFFT::invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                        const qcos::COSValue* in)
{
    GPU_TRACE("Entering HiddeniFFT\n");
    invokeTransform(&dataops::ifftImpl, owner, nout, out, in);
}

HiddenFFT2::HiddenFFT2(qcos::COSClass* owner) : NameAttrMethodInfo(owner, "hFft2", 1, 1)
{
    declareOneArrayInOut(signature);
}

bool HiddenFFT2::isVisible() const
{
    return false;
}

void HiddenFFT2::invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                        const qcos::COSValue* in)
{
    GPU_TRACE("Entering HiddenFFT2\n");
    invokeTransform(&dataops::fft2Impl, owner, nout, out, in);
}

HiddeniFFT2::HiddeniFFT2(qcos::COSClass* owner) : NameAttrMethodInfo(owner, "hiFft2", 1, 1)
{
    declareOneArrayInOut(signature);
}

bool HiddeniFFT2::isVisible() const
{
    return false;
}

void HiddeniFFT2::invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                         const qcos::COSValue* in)
{
    GPU_TRACE("Entering HiddeniFFT2\n");
    invokeTransform(&dataops::ifft2Impl, owner, nout, out, in);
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
    const CardData* factor = QCOS::cardDataFromArray(in[1].array, owner, true, 1);
    boost::shared_ptr<DevPtr> result =
        dataops::inPlaceScaleImpl(data->getDevPtr(), factor->getDevPtr());
    nout = 1;
    out[0] = qcos::COSValue::fromArray(CardData::create(result));
}

}  // namespace Corvantis::GPU::gpumethod
