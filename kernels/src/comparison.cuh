// Element-wise equality as numbers of two arrays of any classes, over the one-dimensional shape.
#pragma once

#include "elementops.cuh"
#include "grid.cuh"

namespace qxk {

template <class A, class B>
__device__ void compareAll(const A* a, const B* b, bool* out, unsigned char equalNaNs, int n) {
    const unsigned long long i = elementIndex();
    if (!below(i, n)) return;
    out[i] = elementEquals(a[i], b[i], equalNaNs != 0);
}

}  // namespace qxk

#define QXK_ENTRY_elementwisecomparison(entry, A, B)                                     \
    extern "C" __global__ void entry(const A* a, const B* b, bool* out,                  \
                                     unsigned char equalNaNs, int n) {                   \
        qxk::compareAll(a, b, out, equalNaNs, n);                                        \
    }
