// Control flow where the threads of a block go different ways: loops of different lengths,
// nested branches, breaks and returns inside loops, calls from divergent code, and a barrier
// after everything has rejoined.

// Collatz steps until 1 (or the cap): every thread leaves the loop at its own iteration.
extern "C" __global__ void collatz_steps(const unsigned* in, int* steps, int n, int cap)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    unsigned long long x = in[i];
    int k = 0;
    while (x != 1 && k < cap) {
        x = (x & 1) ? 3 * x + 1 : x / 2;
        ++k;
    }
    steps[i] = x == 1 ? k : -1;
}

// Nested divergence: an outer loop of per-thread length, an inner loop that breaks early, and
// continue on some iterations.
extern "C" __global__ void nested_loops(const int* in, int* out, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    int v = in[i];
    int acc = 0;
    for (int a = 0; a < (v & 15); ++a) {
        if ((a + v) % 3 == 0) continue;
        for (int b = 0; b < 10; ++b) {
            if (b * a > v) break;
            if ((b ^ v) & 1) acc += b;
            else acc -= a;
        }
        acc ^= a << 4;
    }
    out[i] = acc;
}

// Returns from inside a loop: a linear search that leaves as soon as it finds the key; threads
// that do not find it write -1 after the loop.
extern "C" __global__ void search_with_return(const int* table, int tableSize, const int* keys, int* found, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    int key = keys[i];
    for (int j = 0; j < tableSize; ++j) {
        if (table[j] == key) {
            found[i] = j;
            return;
        }
        if (table[j] > key + 1000) {
            found[i] = -2;
            return;
        }
    }
    found[i] = -1;
}

__device__ __noinline__ int digit_sum(int x, int base)
{
    int s = 0;
    x = x < 0 ? -x : x;
    while (x > 0) {
        s += x % base;
        x /= base;
    }
    return s;
}

__device__ __noinline__ int classify(int v)
{
    switch (v & 7) {
    case 0: return digit_sum(v, 10);
    case 1: return digit_sum(v, 2);
    case 2:
    case 3: return -v;
    case 5: return v * v;
    default: return 7;
    }
}

// Calls from divergent code, then a barrier that every thread reaches, then a neighbour's result
// from shared memory.
extern "C" __global__ void calls_then_barrier(const int* in, int* out, int n)
{
    __shared__ int result[256];
    int t = threadIdx.x;
    int i = blockIdx.x * blockDim.x + t;
    int v = i < n ? in[i] : 0;
    int r;
    if (v % 2 == 0) r = classify(v);
    else if (v % 5 == 0) r = digit_sum(v, 3) + 100;
    else r = 0;
    for (int k = 0; k < (v & 3); ++k) r += k;
    result[t] = r;
    __syncthreads();
    if (i < n) out[i] = result[t] * 1000 + result[(t + 1) % blockDim.x] % 1000;
}
