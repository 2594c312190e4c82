// Thread-to-element mapping of the launch shapes.
#pragma once

namespace qxk {

// Threads per block of the segmented and strided reductions.
constexpr unsigned kReduceBlock = 256;
// Side of the square blocks of the two-dimensional shape.
constexpr unsigned kTile = 16;

// Linear index of a block on the square grids (x fastest).
__device__ inline unsigned long long blockLinearIndex() {
    return (unsigned long long)blockIdx.y * gridDim.x + blockIdx.x;
}

// Element index of a thread of the one-dimensional shape.
__device__ inline unsigned long long elementIndex() {
    return blockLinearIndex() * blockDim.x + threadIdx.x;
}

// True when index i lies below the int32 element count n (a count of 0 or less holds nothing).
__device__ inline bool below(unsigned long long i, int n) {
    return n > 0 && i < (unsigned long long)n;
}

__device__ inline unsigned long long ceilDiv(unsigned long long a, unsigned long long b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// Row and column of a thread of the two-dimensional shape: x runs over rows, y over columns.
__device__ inline unsigned long long matrixRow() {
    return (unsigned long long)blockIdx.x * blockDim.x + threadIdx.x;
}
__device__ inline unsigned long long matrixCol() {
    return (unsigned long long)blockIdx.y * blockDim.y + threadIdx.y;
}

__device__ inline bool inMatrix(unsigned long long r, unsigned long long c, int rows, int cols) {
    return rows > 0 && cols > 0 && r < (unsigned long long)rows && c < (unsigned long long)cols;
}

}  // namespace qxk
