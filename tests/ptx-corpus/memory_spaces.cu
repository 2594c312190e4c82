// Local arrays indexed at run time, module-level data with initialisers, a status word written by
// some threads, and parameters of mixed sizes.

__device__ int __KVR_PTX_ERROR_CODE;

__device__ int offsets[8] = {3, -1, 4, -1, 5, -9, 2, 6};
__device__ double scale = 2.5;
__device__ unsigned launches;
__constant__ int lookup[16] = {0, 1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610};
__constant__ float weights[4] = {0.5f, -1.25f, 3.0f, 0.125f};
__constant__ char tag[6] = "kvr01";

// Sorts 16 values per thread in a local array (insertion sort), then picks the element at a
// data-dependent position.
extern "C" __global__ void local_sort(const int* in, int* sorted, int* picked, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    int v[16];
    for (int k = 0; k < 16; ++k) v[k] = in[i * 16 + k];
    for (int k = 1; k < 16; ++k) {
        int x = v[k];
        int j = k - 1;
        while (j >= 0 && v[j] > x) {
            v[j + 1] = v[j];
            --j;
        }
        v[j + 1] = x;
    }
    for (int k = 0; k < 16; ++k) sorted[i * 16 + k] = v[k];
    picked[i] = v[(unsigned)in[i * 16] % 16];
}

// Reads the initialised globals and constants: out[i] = lookup[i % 16] * weights[i % 4] +
// offsets[i % 8] * scale + tag[i % 5]; counts launches in a global that outlives the launch.
extern "C" __global__ void read_module_data(double* out, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i == 0) atomicAdd(&launches, 1u);
    if (i >= n) return;
    out[i] = lookup[i % 16] * weights[i % 4] + offsets[i % 8] * scale + tag[i % 5];
}

// Rewrites a global for later launches: offsets[k] += delta, scale *= 2.
extern "C" __global__ void update_module_data(int delta)
{
    int k = threadIdx.x;
    if (k < 8) offsets[k] += delta;
    if (k == 0) scale *= 2.0;
}

// Status word: a thread that finds a negative input writes code; the others leave it alone.
extern "C" __global__ void flag_negatives(const float* in, float* out, int n, int code)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    float v = in[i];
    if (v < 0.0f) {
        __KVR_PTX_ERROR_CODE = code;
        return;
    }
    out[i] = sqrtf(v);
}

// Parameters of every size and alignment, including a structure passed by value.
struct Packet {
    char c;
    double d;
    short s[3];
};

extern "C" __global__ void mixed_params(char c, double d, short s, float* out, long long ll, unsigned char u, Packet p, float f)
{
    out[0] = c;
    out[1] = (float)d;
    out[2] = s;
    out[3] = (float)ll;
    out[4] = u;
    out[5] = p.c;
    out[6] = (float)p.d;
    out[7] = p.s[0] + p.s[1] * 10 + p.s[2] * 100;
    out[8] = f;
}
