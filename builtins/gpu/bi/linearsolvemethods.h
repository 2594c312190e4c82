// The hidden GPUArray methods "hLu" (L, U and the row permutation) and "hMldivide" (A\B).
#pragma once

#include <cstdint>

#include "bi/qcosbinding.h"
#include "qcos.h"
#include "qx.h"

namespace Corvantis::GPU::gpumethod {

// (a, string): L, U and P with a(P, :) = L U; the string is not read.
class HiddenLuMethod : public QCOS::MethodInfoBase {
public:
    explicit HiddenLuMethod(qcos::COSClass* owner);
    const char* getName() const override;
    bool isVisible() const override;
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

// (a, b): the solution of a x = b.
class HiddenMldivideMethod : public QCOS::MethodInfoBase {
public:
    explicit HiddenMldivideMethod(qcos::COSClass* owner);
    const char* getName() const override;
    bool isVisible() const override;
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

// A new host 1 x m double row P: row i of the factored matrix is row P(i) of the original,
// after the count 1-based interchanges (row i with row pivots[i - 1]) applied in order. An
// interchange with a row outside 1 ... m is skipped.
qxArray* pivotsToPermutation(const int64_t* pivots, int64_t count, int64_t m);

}  // namespace Corvantis::GPU::gpumethod
