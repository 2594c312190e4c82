// Block reductions through shared memory with barriers, and warp-level shuffles and votes.

// Tree sum in dynamic shared memory; blockDim.x must be a power of two.
extern "C" __global__ void shared_tree_sum_s32(const int* in, int* blockSums, int n)
{
    extern __shared__ int partial[];
    unsigned t = threadIdx.x;
    unsigned i = blockIdx.x * blockDim.x + t;
    partial[t] = i < n ? in[i] : 0;
    __syncthreads();
    for (unsigned s = blockDim.x / 2; s > 0; s >>= 1) {
        if (t < s) partial[t] += partial[t + s];
        __syncthreads();
    }
    if (t == 0) blockSums[blockIdx.x] = partial[0];
}

// Grid-stride accumulation, then a tree in static shared memory for 256 threads; also the block's
// maximum, reduced in the same pass.
extern "C" __global__ void shared_tree_sum_max_f64(const double* in, double* blockSums, double* blockMax, int n)
{
    __shared__ double sums[256];
    __shared__ double maxima[256];
    unsigned t = threadIdx.x;
    double s = 0.0, m = -1.0 / 0.0;
    for (int i = blockIdx.x * blockDim.x + t; i < n; i += gridDim.x * blockDim.x) {
        s += in[i];
        m = fmax(m, in[i]);
    }
    sums[t] = s;
    maxima[t] = m;
    __syncthreads();
    for (unsigned k = 128; k > 0; k >>= 1) {
        if (t < k) {
            sums[t] += sums[t + k];
            maxima[t] = fmax(maxima[t], maxima[t + k]);
        }
        __syncthreads();
    }
    if (t == 0) {
        blockSums[blockIdx.x] = sums[0];
        blockMax[blockIdx.x] = maxima[0];
    }
}

// Two-dimensional block: rows reduce separately, then row 0 combines the row results.
extern "C" __global__ void shared_2d_sum(const int* in, int* out, int width)
{
    __shared__ int tile[8][32];
    __shared__ int rowSums[8];
    int x = threadIdx.x, y = threadIdx.y;
    tile[y][x] = in[(blockIdx.x * 8 + y) * width + x];
    __syncthreads();
    for (int s = 16; s > 0; s >>= 1) {
        if (x < s) tile[y][x] += tile[y][x + s];
        __syncthreads();
    }
    if (x == 0) rowSums[y] = tile[y][0];
    __syncthreads();
    if (x == 0 && y == 0) {
        int total = 0;
        for (int r = 0; r < 8; ++r) total += rowSums[r];
        out[blockIdx.x] = total;
    }
}

#define FULL 0xffffffffu

// Per lane: [0] shfl.down sum to lane 0, [1] inclusive shfl.up scan, [2] shfl.xor butterfly sum,
// [3] value of lane (lane * 7) % 32, [4] broadcast of lane 5, [5] shfl.xor sum within groups of 8,
// [6] shfl.down by 3 (lanes past the end keep their own value), [7] shfl.up by 4 within groups of 16.
extern "C" __global__ void warp_shuffles(const int* in, int* out)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    int lane = threadIdx.x & 31;
    int v = in[i];
    int* o = out + i * 8;

    int down = v;
    for (int d = 16; d > 0; d >>= 1) down += __shfl_down_sync(FULL, down, d);
    o[0] = down;

    int scan = v;
    for (int d = 1; d < 32; d <<= 1) {
        int other = __shfl_up_sync(FULL, scan, d);
        if (lane >= d) scan += other;
    }
    o[1] = scan;

    int bfly = v;
    for (int m = 16; m > 0; m >>= 1) bfly += __shfl_xor_sync(FULL, bfly, m);
    o[2] = bfly;

    o[3] = __shfl_sync(FULL, v, (lane * 7) % 32);
    o[4] = __shfl_sync(FULL, v, 5);

    int group = v;
    for (int m = 4; m > 0; m >>= 1) group += __shfl_xor_sync(FULL, group, m, 8);
    o[5] = group;

    o[6] = __shfl_down_sync(FULL, v, 3);
    o[7] = __shfl_up_sync(FULL, v, 4, 16);
}

// Warp sums of float and double (doubles travel as two 32-bit halves).
extern "C" __global__ void warp_sum_fp(const float* inF, const double* inD, float* outF, double* outD)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    float f = inF[i];
    double d = inD[i];
    for (int m = 16; m > 0; m >>= 1) {
        f += __shfl_xor_sync(FULL, f, m);
        d += __shfl_xor_sync(FULL, d, m);
    }
    outF[i] = f;
    outD[i] = d;
}

// Per lane: [0] any(v > 100), [1] all(v >= 0), [2] ballot(v odd), [3] ballot inside the branch
// taken by lanes with v % 3 == 0, [4] activemask in the same branch, [5] population of the
// ballot(v odd).
extern "C" __global__ void warp_votes(const int* in, unsigned* out)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    int v = in[i];
    unsigned* o = out + i * 6;
    o[0] = __any_sync(FULL, v > 100);
    o[1] = __all_sync(FULL, v >= 0);
    unsigned odd = __ballot_sync(FULL, v & 1);
    o[2] = odd;
    if (v % 3 == 0) {
        unsigned active = __activemask();
        o[3] = __ballot_sync(active, v > 50);
        o[4] = active;
    } else {
        o[3] = 0;
        o[4] = 0;
    }
    o[5] = __popc(odd);
}
