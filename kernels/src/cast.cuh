// Class conversion over the one-dimensional shape, by the rules of convertElement: floating to
// integer rounds to nearest (ties away from zero) and saturates, NaN to integer gives 0, integer
// to integer saturates, NaN to logical writes false and reports status 1015.
#pragma once

#include "elementops.cuh"
#include "grid.cuh"
#include "status.cuh"

namespace qxk {

template <class To, class From>
__device__ void castAll(To* out, const From* in, int n) {
    const unsigned long long i = elementIndex();
    if (!below(i, n)) return;
    bool nanToLogical = false;
    out[i] = convertElement<To>(in[i], nanToLogical);
    if (nanToLogical) reportStatus(kStatusLogicalNaN);
}

}  // namespace qxk

#define QXK_ENTRY_castreal(entry, To, From)                                  \
    extern "C" __global__ void entry(To* out, const From* in, int n) {       \
        qxk::castAll(out, in, n);                                            \
    }
#define QXK_ENTRY_castcplx(entry, To, From) QXK_ENTRY_castreal(entry, To, From)
