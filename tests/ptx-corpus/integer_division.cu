// Integer division and remainder for every width and signedness. Narrow types are loaded and
// stored at their own width; the arithmetic runs on the promoted values as C prescribes.

template <typename T>
__device__ void divide(const T* a, const T* b, T* q, T* r, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    T x = a[i], y = b[i];
    q[i] = x / y;
    r[i] = x % y;
}

extern "C" __global__ void div_s8(const signed char* a, const signed char* b, signed char* q, signed char* r, int n) { divide(a, b, q, r, n); }
extern "C" __global__ void div_u8(const unsigned char* a, const unsigned char* b, unsigned char* q, unsigned char* r, int n) { divide(a, b, q, r, n); }
extern "C" __global__ void div_s16(const short* a, const short* b, short* q, short* r, int n) { divide(a, b, q, r, n); }
extern "C" __global__ void div_u16(const unsigned short* a, const unsigned short* b, unsigned short* q, unsigned short* r, int n) { divide(a, b, q, r, n); }
extern "C" __global__ void div_s32(const int* a, const int* b, int* q, int* r, int n) { divide(a, b, q, r, n); }
extern "C" __global__ void div_u32(const unsigned* a, const unsigned* b, unsigned* q, unsigned* r, int n) { divide(a, b, q, r, n); }
extern "C" __global__ void div_s64(const long long* a, const long long* b, long long* q, long long* r, int n) { divide(a, b, q, r, n); }
extern "C" __global__ void div_u64(const unsigned long long* a, const unsigned long long* b, unsigned long long* q, unsigned long long* r, int n) { divide(a, b, q, r, n); }

// Division by constants, which nvcc turns into multiply-high and shift sequences.
extern "C" __global__ void div_by_constants(const int* a, const long long* b, int* out32, long long* out64, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    int x = a[i];
    unsigned ux = (unsigned)x;
    int* o = out32 + i * 8;
    o[0] = x / 7;
    o[1] = x % 7;
    o[2] = x / -3;
    o[3] = x % -3;
    o[4] = (int)(ux / 10u);
    o[5] = (int)(ux % 10u);
    o[6] = x / 16;
    o[7] = x % 16;
    long long y = b[i];
    unsigned long long uy = (unsigned long long)y;
    long long* w = out64 + i * 4;
    w[0] = y / 1000;
    w[1] = y % 1000;
    w[2] = (long long)(uy / 1000000007ull);
    w[3] = (long long)(uy % 1000000007ull);
}
