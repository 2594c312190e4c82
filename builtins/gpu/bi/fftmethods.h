// The hidden GPUArray transforms "hFft", "hiFft", "hFft2", "hiFft2" and the in-place scaling
// "hInPlaceScale".
#pragma once

#include "bi/qcosbinding.h"
#include "qcos.h"

namespace Corvantis::GPU::gpumethod {

class HiddenFFT : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddenFFT(qcos::COSClass* owner);
    bool isVisible() const override;
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

class HiddeniFFT : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddeniFFT(qcos::COSClass* owner);
    bool isVisible() const override;
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

class HiddenFFT2 : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddenFFT2(qcos::COSClass* owner);
    bool isVisible() const override;
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

class HiddeniFFT2 : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddeniFFT2(qcos::COSClass* owner);
    bool isVisible() const override;
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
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
