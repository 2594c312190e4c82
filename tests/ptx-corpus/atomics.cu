// Atomic operations from many blocks at once. Every result here is independent of the order in
// which the threads get to the memory.

// Histogram in global memory, and the same histogram built per block in shared memory first.
extern "C" __global__ void histogram(const int* in, int n, unsigned* globalBins, unsigned* viaShared, int bins)
{
    extern __shared__ unsigned local[];
    for (int b = threadIdx.x; b < bins; b += blockDim.x) local[b] = 0;
    __syncthreads();
    for (int i = blockIdx.x * blockDim.x + threadIdx.x; i < n; i += gridDim.x * blockDim.x) {
        int b = in[i] % bins;
        atomicAdd(&globalBins[b], 1u);
        atomicAdd(&local[b], 1u);
    }
    __syncthreads();
    for (int b = threadIdx.x; b < bins; b += blockDim.x) atomicAdd(&viaShared[b], local[b]);
}

// Sums with values whose every partial sum is exact, in several types. sums: [0] int,
// [1] unsigned long long; fsum: float; dsum: double; casSum: double through a compare-and-swap loop.
extern "C" __global__ void atomic_sums(const int* in, int n, int* isum, unsigned long long* usum,
                                       float* fsum, double* dsum, double* casSum)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    int v = in[i];
    atomicAdd(isum, v);
    atomicAdd(usum, (unsigned long long)(v + 1000) << 20);
    atomicAdd(fsum, v * 0.5f);
    atomicAdd(dsum, v * 0.25);
    unsigned long long* addr = (unsigned long long*)casSum;
    unsigned long long old = *addr, assumed;
    do {
        assumed = old;
        old = atomicCAS(addr, assumed, __double_as_longlong(__longlong_as_double(assumed) + v * 0.125));
    } while (assumed != old);
}

// Minimum and maximum: mm[0] min int, mm[1] max int, umm[0] min unsigned, umm[1] max unsigned,
// lmm[0] min long long, lmm[1] max long long, fmaxOut via a 32-bit compare-and-swap loop.
extern "C" __global__ void atomic_min_max(const int* in, int n, int* mm, unsigned* umm, long long* lmm, float* fmaxOut)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    int v = in[i];
    atomicMin(&mm[0], v);
    atomicMax(&mm[1], v);
    atomicMin(&umm[0], (unsigned)v);
    atomicMax(&umm[1], (unsigned)v);
    long long w = (long long)v * 1000003;
    atomicMin(&lmm[0], w);
    atomicMax(&lmm[1], w);
    float f = v * 0.5f;
    int* faddr = (int*)fmaxOut;
    int old = *faddr, assumed;
    while (__int_as_float(old) < f) {
        assumed = old;
        old = atomicCAS(faddr, assumed, __float_as_int(f));
        if (old == assumed) break;
    }
}

// Each thread exchanges its index into one slot and records what it took out; a counter hands out
// distinct output positions to the threads that pass the filter.
extern "C" __global__ void atomic_exchange_and_claim(const int* in, int n, int* slot, int* taken,
                                                     unsigned* counter, int* claimed)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    taken[i] = atomicExch(slot, i);
    if (in[i] % 3 == 0) {
        unsigned at = atomicAdd(counter, 1u);
        claimed[at] = i;
    }
}

// Wrapping increment and decrement: inc[0] counts with limit incLimit, dec[0] with decLimit; the
// values seen by the increments go to seen.
extern "C" __global__ void atomic_inc_dec(int n, unsigned* inc, unsigned incLimit, unsigned* dec, unsigned decLimit, unsigned* seen)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    seen[i] = atomicInc(inc, incLimit);
    atomicDec(dec, decLimit);
}

// Bitwise: bits[i / 32] gets bit i % 32 set by or; mask loses bit i % 32 by and; parity toggles
// bit (in[i] % 32) by xor.
extern "C" __global__ void atomic_bitwise(const int* in, int n, unsigned* bits, unsigned* mask, unsigned* parity,
                                          unsigned long long* bits64)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    atomicOr(&bits[i / 32], 1u << (i % 32));
    atomicAnd(mask, ~(1u << (i % 32)) | (i >= 20 ? 0xffffffffu : 0u));
    atomicXor(parity, 1u << (in[i] % 32));
    atomicOr(&bits64[i / 64], 1ull << (i % 64));
}
