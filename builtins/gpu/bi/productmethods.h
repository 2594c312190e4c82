// The hidden GPUArray products "hDot" and "hMtimes".
#pragma once

#include "bi/qcosbinding.h"
#include "qcos.h"

namespace Corvantis::GPU::gpumethod {

// (a, b): the dot product of two vectors as a host scalar.
class HiddenDotMethod : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddenDotMethod(qcos::COSClass* owner);
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

// (a, b): the matrix product a b.
class HiddenMtimesMethod : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddenMtimesMethod(qcos::COSClass* owner);
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

}  // namespace Corvantis::GPU::gpumethod
