// The hidden GPUArray methods that compare or combine two arrays element by element:
// "hElementwiseComparison" and "hComplex".
#pragma once

#include "bi/qcosbinding.h"
#include "qcos.h"

namespace Corvantis::GPU::gpumethod {

// (a, b, equalNaNs): logical numel(a) x 1, true where a(i) equals b(i).
class HiddenComparisonMethod : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddenComparisonMethod(qcos::COSClass* owner);
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

// (re[, im]): a complex array; a one-element part is given to every element.
class HiddenComplexMethod : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddenComplexMethod(qcos::COSClass* owner);
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

}  // namespace Corvantis::GPU::gpumethod
