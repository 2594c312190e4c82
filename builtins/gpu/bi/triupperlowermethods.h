// The hidden GPUArray methods "hTril" and "hTriu".
#pragma once

#include <cstdint>

#include "bi/qcosbinding.h"
#include "qcos.h"

namespace Corvantis::GPU::gpumethod {

// (a, K): the part of a matrix on and below (hTril) or on and above (hTriu) the K-th
// diagonal; a temporary is changed in place.
class HiddenTrilTriuMethod : public QCOS::NameAttrMethodInfo {
public:
    // lower 1: "hTril", 0: "hTriu".
    HiddenTrilTriuMethod(qcos::COSClass* owner, uint32_t lower);
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;

private:
    uint32_t lower;
};

// k limited to what a matrix of rows x cols can tell apart (every k beyond the last column
// or the last row selects the same part), so that it fits the kernel's 32-bit offset.
int clampDiagonalOffset(int64_t k, uint64_t rows, uint64_t cols);

}  // namespace Corvantis::GPU::gpumethod
