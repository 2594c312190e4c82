// The segmented and strided reductions. Op is one of the reductions of reduceops.cuh applied to
// the input class T.
#pragma once

#include "grid.cuh"
#include "reduceops.cuh"

namespace qxk {

// One block per segment: out[s] reduces in[s * segmentLength] up to the segment's end (at most
// numel). The block's threads take strided turns through the segment, then combine their partial
// results pairwise in shared memory.
template <class Op, class T>
__device__ void segmentedReduce(typename Op::Out* out, const T* in, unsigned long long segmentLength,
                                unsigned long long numel) {
    using Acc = typename Op::Acc;
    __shared__ Acc partial[kReduceBlock];
    const unsigned long long segment = blockLinearIndex();
    // Blocks beyond the last segment leave together, before any barrier.
    if (segmentLength == 0 || segment >= ceilDiv(numel, segmentLength)) return;
    const unsigned threads = blockDim.x < kReduceBlock ? blockDim.x : kReduceBlock;
    const unsigned tid = threadIdx.x;
    const unsigned long long begin = segment * segmentLength;
    const unsigned long long end = numel - begin < segmentLength ? numel : begin + segmentLength;
    if (tid < threads) {
        Acc acc = Op::identity();
        for (unsigned long long i = begin + tid; i < end; i += threads) {
            acc = Op::combine(acc, Op::load(in[i]));
        }
        partial[tid] = acc;
    }
    __syncthreads();
    for (unsigned active = threads; active > 1;) {
        const unsigned half = (active + 1) / 2;
        if (tid < active - half) partial[tid] = Op::combine(partial[tid], partial[tid + half]);
        __syncthreads();
        active = half;
    }
    if (tid == 0) out[segment] = Op::finish(partial[0]);
}

// One thread per output element: out[o * stride + i] reduces in[o * stride * numSteps + k * stride
// + i] over k. The blocks of one slab o cover its stride positions in runs of kReduceBlock.
template <class Op, class T>
__device__ void stridedReduce(typename Op::Out* out, const T* in, unsigned long long stride,
                              unsigned long long numSteps, unsigned long long numel) {
    if (stride == 0 || numSteps == 0 || threadIdx.x >= kReduceBlock) return;
    const unsigned long long blocksPerSlab = ceilDiv(stride, kReduceBlock);
    const unsigned long long slabs = numel / stride / numSteps;
    const unsigned long long block = blockLinearIndex();
    const unsigned long long slab = block / blocksPerSlab;
    const unsigned long long pos = (block % blocksPerSlab) * kReduceBlock + threadIdx.x;
    if (slab >= slabs || pos >= stride) return;
    const T* column = in + slab * stride * numSteps + pos;
    typename Op::Acc acc = Op::identity();
    for (unsigned long long k = 0; k < numSteps; ++k) {
        acc = Op::combine(acc, Op::load(column[k * stride]));
    }
    out[slab * stride + pos] = Op::finish(acc);
}

}  // namespace qxk

#define QXK_ENTRY_SEGMENTED(entry, OP, T)                                                      \
    extern "C" __global__ void entry(typename OP<T>::Out* out, const T* in,                    \
                                     unsigned long long segmentLength,                         \
                                     unsigned long long numel) {                               \
        qxk::segmentedReduce<OP<T>>(out, in, segmentLength, numel);                            \
    }
#define QXK_ENTRY_STRIDED(entry, OP, T)                                                        \
    extern "C" __global__ void entry(typename OP<T>::Out* out, const T* in,                    \
                                     unsigned long long stride, unsigned long long numSteps,   \
                                     unsigned long long numel) {                               \
        qxk::stridedReduce<OP<T>>(out, in, stride, numSteps, numel);                           \
    }
