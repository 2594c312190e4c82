// Kernels that exercise the executor's mechanics; the unit tests hold their C++ references.

// Divergence: a data-dependent loop per thread inside an if/else.
extern "C" __global__ void collatz(const unsigned* in, unsigned* steps, unsigned n) {
    unsigned i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    unsigned x = in[i], s = 0;
    if (x & 1) {
        while (x != 1) { x = (x & 1) ? 3 * x + 1 : x / 2; ++s; }
    } else {
        while (x > 1 && (x & 1) == 0) { x /= 2; ++s; }
        s += 1000;
    }
    steps[i] = s;
}

// A device function that is not inlined, with a local array indexed at run time.
__device__ __noinline__ float weighted(const float* v, int k, float scale) {
    float loc[16];
    for (int j = 0; j < 16; ++j) loc[j] = v[j] * scale + j;
    float acc = 0;
    for (int j = 0; j <= (k & 15); ++j) acc += loc[(j * 7) & 15];
    return acc;
}

extern "C" __global__ void calls(const float* v, float* out, int n) {
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n) out[i] = (i % 3 == 0) ? weighted(v + 16 * (i % 4), i, 0.5f) : -weighted(v, i + 1, 2.0f);
}

// Global and shared atomics from many blocks.
extern "C" __global__ void histogram(const unsigned* in, unsigned* bins, unsigned* maxv, unsigned long long* total, unsigned n) {
    __shared__ unsigned local[16];
    if (threadIdx.x < 16) local[threadIdx.x] = 0;
    __syncthreads();
    for (unsigned i = blockIdx.x * blockDim.x + threadIdx.x; i < n; i += gridDim.x * blockDim.x) {
        atomicAdd(&local[in[i] & 15], 1u);
        atomicMax(maxv, in[i]);
        atomicAdd(total, (unsigned long long)in[i]);
    }
    __syncthreads();
    if (threadIdx.x < 16) atomicAdd(&bins[threadIdx.x], local[threadIdx.x]);
}

extern "C" __global__ void floatAtomics(const float* in, float* sum, int* casCount, int n) {
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n) {
        atomicAdd(sum, in[i]);
        int old = atomicCAS(casCount, i, i + 1);  // succeeds for exactly one thread per value
        (void)old;
    }
}

// Warp shuffles and votes.
extern "C" __global__ void warpOps(const int* in, int* sums, unsigned* ballots, int* bcast, int* anyAll) {
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    int v = in[i];
    int s = v;
    for (int off = 16; off > 0; off >>= 1) s += __shfl_down_sync(0xffffffff, s, off);
    unsigned b = __ballot_sync(0xffffffff, v > 0);
    int first = __shfl_sync(0xffffffff, v, 3);
    int up = __shfl_up_sync(0xffffffff, v, 1);
    int x = __shfl_xor_sync(0xffffffff, v, 5);
    int a = __any_sync(0xffffffff, v == 7) + 2 * __all_sync(0xffffffff, v < 100);
    if ((threadIdx.x & 31) == 0) { sums[i / 32] = s; ballots[i / 32] = b; }
    bcast[i] = first * 1000000 + up * 1000 + x;
    anyAll[i] = a;
}

// Module variables with initialisers, constant memory and dynamic shared memory.
__device__ int counters[4] = {10, 20, 30, 40};
__device__ unsigned long long launches = 5;
__constant__ float coeffs[3] = {0.5f, -2.0f, 4.0f};
extern "C" __global__ void globalsAndDynamicShared(const float* in, float* out, int n) {
    extern __shared__ float buf[];
    int t = threadIdx.x;
    buf[t] = in[blockIdx.x * blockDim.x + t];
    __syncthreads();
    float r = buf[blockDim.x - 1 - t];
    out[blockIdx.x * blockDim.x + t] = coeffs[0] * r * r + coeffs[1] * r + coeffs[2] + counters[t & 3];
    if (blockIdx.x == 0 && t < 4) counters[t] += 1;
    if (blockIdx.x == 0 && t == 0) launches += 1;
}

// Faults.
extern "C" __global__ void partialBarrier(int* out) {
    if (threadIdx.x < 16) __syncthreads();
    out[threadIdx.x] = 1;
}

extern "C" __global__ void strayStore(float* out, int n) {
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    out[i] = 1.0f;  // launched with more threads than n
    (void)n;
}

extern "C" __global__ void spin(volatile int* flag, int* out) {
    while (flag[0] == 0) { }
    out[0] = 1;
}

// Many-way divergence: a switch, then a loop with break and continue.
extern "C" __global__ void manyWays(const int* in, int* out) {
    int t = blockIdx.x * blockDim.x + threadIdx.x;
    int v = in[t], r = 0;
    switch (v) {
        case 0: r = 10; break;
        case 1: r = 21; break;
        case 2: r = 32; break;
        case 3: r = 43; break;
        case 4: r = 54; break;
        case 5: r = 65; break;
        case 6: r = 76; break;
        case 7: r = 87; break;
        default: r = -1;
    }
    for (int k = 0; k < v; ++k) {
        if (k == 6) break;
        if (k & 1) continue;
        r += k * 100;
    }
    out[t] = r;
}

// Blocks run concurrently: block 0 waits for a flag that block 1 sets.
extern "C" __global__ void handshake(volatile int* flag, int* out) {
    if (threadIdx.x != 0) return;
    if (blockIdx.x == 1) {
        out[1] = 2;
        __threadfence();
        flag[0] = 1;
    } else if (blockIdx.x == 0) {
        while (flag[0] == 0) { }
        out[0] = out[1] + 1;
    }
}
