// The hidden GPUArray transforms "hFft", "hiFft", "hFft2", "hiFft2" and the in-place scaling
// "hInPlaceScale".
#pragma once

#include <boost/shared_ptr.hpp>

#include "bi/qcosbinding.h"
#include "gpu/main/devptr.h"
#include "qcos.h"

namespace Corvantis::GPU::gpumethod {

// A hidden method of one GPUArray whose result is a new GPUArray holding its transform.
class HiddenTransformMethod : public QCOS::NameAttrMethodInfo {
public:
    typedef boost::shared_ptr<DevPtr> (*Transform)(boost::shared_ptr<DevPtr>);

    bool isVisible() const override;
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;

protected:
    HiddenTransformMethod(qcos::COSClass* owner, const char* name, const char* entryTrace,
                          Transform transform);

private:
    const char* entryTrace;
    Transform transform;
};

// Forward, along the first non-singleton dimension.
class HiddenFFT : public HiddenTransformMethod {
public:
    explicit HiddenFFT(qcos::COSClass* owner);
};

// Inverse, unscaled, along the first non-singleton dimension.
class HiddeniFFT : public HiddenTransformMethod {
public:
    explicit HiddeniFFT(qcos::COSClass* owner);
};

// Forward, over the first two dimensions.
class HiddenFFT2 : public HiddenTransformMethod {
public:
    explicit HiddenFFT2(qcos::COSClass* owner);
};

// Inverse, unscaled, over the first two dimensions.
class HiddeniFFT2 : public HiddenTransformMethod {
public:
    explicit HiddeniFFT2(qcos::COSClass* owner);
};

// (data, factor): data multiplied in place; the result shares data's device array.
class HiddenInPlaceScale : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddenInPlaceScale(qcos::COSClass* owner);
    bool isVisible() const override;
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

}  // namespace Corvantis::GPU::gpumethod
