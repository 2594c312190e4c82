// The GPUArray methods "transpose" and "ctranspose".
#pragma once

#include <cstdint>

#include "bi/qcosbinding.h"
#include "qcos.h"

namespace Corvantis::GPU::gpumethod {

// (a): the (conjugate) transpose of a matrix; a square temporary is transposed in place.
class TransposeCtransposeMethod : public QCOS::NameAttrMethodInfo {
public:
    // conjugate 0: "transpose", 1: "ctranspose".
    TransposeCtransposeMethod(qcos::COSClass* owner, uint32_t conjugate);
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;

private:
    uint32_t conjugate;
};

}  // namespace Corvantis::GPU::gpumethod
