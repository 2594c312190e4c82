// The hidden GPUArray method "hDiag": the diagonal matrix of a vector, or a diagonal of a
// matrix as a column.
#pragma once

#include "bi/qcosbinding.h"
#include "qcos.h"

namespace Corvantis::GPU::gpumethod {

// (a, K)
class HiddenDiagMethod : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddenDiagMethod(qcos::COSClass* owner);
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

}  // namespace Corvantis::GPU::gpumethod
