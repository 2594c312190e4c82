// Conversions between floating-point and integer types in every rounding mode nvcc emits.
// Each thread converts one input and writes every result as a raw bit pattern: 32-bit results
// into out32, 64-bit results into out64, in the column order the tests list.

#define F32_OUT32 19
#define F32_OUT64 9
#define F64_OUT32 20
#define F64_OUT64 13

extern "C" __global__ void cvt_from_f32(const float* in, unsigned* out32, unsigned long long* out64, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    float x = in[i];
    unsigned* o = out32 + i * F32_OUT32;
    o[0] = __float2int_rn(x);
    o[1] = __float2int_rz(x);
    o[2] = __float2int_ru(x);
    o[3] = __float2int_rd(x);
    o[4] = (int)x;
    o[5] = __float2uint_rn(x);
    o[6] = __float2uint_rz(x);
    o[7] = __float2uint_ru(x);
    o[8] = __float2uint_rd(x);
    o[9] = (unsigned)x;
    o[10] = __float_as_uint(__saturatef(x));
    o[11] = __float_as_uint(rintf(x));
    o[12] = __float_as_uint(truncf(x));
    o[13] = __float_as_uint(ceilf(x));
    o[14] = __float_as_uint(floorf(x));
    o[15] = (unsigned)(int)(short)x;
    o[16] = (unsigned)(unsigned short)x;
    o[17] = (unsigned)(int)(signed char)x;
    o[18] = (unsigned)(unsigned char)x;
    unsigned long long* w = out64 + i * F32_OUT64;
    w[0] = __float2ll_rn(x);
    w[1] = __float2ll_rz(x);
    w[2] = __float2ll_ru(x);
    w[3] = __float2ll_rd(x);
    w[4] = __float2ull_rn(x);
    w[5] = __float2ull_rz(x);
    w[6] = __float2ull_ru(x);
    w[7] = __float2ull_rd(x);
    w[8] = __double_as_longlong((double)x);
}

extern "C" __global__ void cvt_from_f64(const double* in, unsigned* out32, unsigned long long* out64, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    double x = in[i];
    unsigned* o = out32 + i * F64_OUT32;
    o[0] = __double2int_rn(x);
    o[1] = __double2int_rz(x);
    o[2] = __double2int_ru(x);
    o[3] = __double2int_rd(x);
    o[4] = (int)x;
    o[5] = __double2uint_rn(x);
    o[6] = __double2uint_rz(x);
    o[7] = __double2uint_ru(x);
    o[8] = __double2uint_rd(x);
    o[9] = (unsigned)x;
    o[10] = __float_as_uint(__double2float_rn(x));
    o[11] = __float_as_uint(__double2float_rz(x));
    o[12] = __float_as_uint(__double2float_ru(x));
    o[13] = __float_as_uint(__double2float_rd(x));
    o[14] = __float_as_uint((float)x);
    o[15] = (unsigned)(int)(short)x;
    o[16] = (unsigned)(unsigned short)x;
    o[17] = (unsigned)(int)(signed char)x;
    o[18] = (unsigned)(unsigned char)x;
    o[19] = __double2hiint(x);
    unsigned long long* w = out64 + i * F64_OUT64;
    w[0] = __double2ll_rn(x);
    w[1] = __double2ll_rz(x);
    w[2] = __double2ll_ru(x);
    w[3] = __double2ll_rd(x);
    w[4] = (long long)x;
    w[5] = __double2ull_rn(x);
    w[6] = __double2ull_rz(x);
    w[7] = __double2ull_ru(x);
    w[8] = __double2ull_rd(x);
    w[9] = __double_as_longlong(rint(x));
    w[10] = __double_as_longlong(trunc(x));
    w[11] = __double_as_longlong(ceil(x));
    w[12] = __double_as_longlong(floor(x));
}

// Integer sources: to f32 in four rounding modes, to f64 (four modes for 64-bit sources), and
// widening or narrowing to the other integer widths.
#define INT_OUT32 8
#define INT_OUT64 6

extern "C" __global__ void cvt_from_s32(const int* in, unsigned* out32, unsigned long long* out64, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    int x = in[i];
    unsigned* o = out32 + i * INT_OUT32;
    o[0] = __float_as_uint(__int2float_rn(x));
    o[1] = __float_as_uint(__int2float_rz(x));
    o[2] = __float_as_uint(__int2float_ru(x));
    o[3] = __float_as_uint(__int2float_rd(x));
    o[4] = __float_as_uint((float)x);
    o[5] = (unsigned)(int)(short)x;
    o[6] = (unsigned)(int)(signed char)x;
    o[7] = (unsigned)(unsigned short)x;
    unsigned long long* w = out64 + i * INT_OUT64;
    w[0] = __double_as_longlong(__int2double_rn(x));
    w[1] = __double_as_longlong((double)x);
    w[2] = (long long)x;
    w[3] = (unsigned long long)(unsigned)x;
    w[4] = (long long)(short)x;
    w[5] = (unsigned long long)(unsigned char)x;
}

extern "C" __global__ void cvt_from_u32(const unsigned* in, unsigned* out32, unsigned long long* out64, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    unsigned x = in[i];
    unsigned* o = out32 + i * INT_OUT32;
    o[0] = __float_as_uint(__uint2float_rn(x));
    o[1] = __float_as_uint(__uint2float_rz(x));
    o[2] = __float_as_uint(__uint2float_ru(x));
    o[3] = __float_as_uint(__uint2float_rd(x));
    o[4] = __float_as_uint((float)x);
    o[5] = (unsigned)(unsigned short)x;
    o[6] = (unsigned)(unsigned char)x;
    o[7] = (unsigned)(int)(short)x;
    unsigned long long* w = out64 + i * INT_OUT64;
    w[0] = __double_as_longlong(__uint2double_rn(x));
    w[1] = __double_as_longlong((double)x);
    w[2] = (unsigned long long)x;
    w[3] = (long long)(int)x;
    w[4] = (unsigned long long)(unsigned short)x;
    w[5] = (long long)(signed char)x;
}

extern "C" __global__ void cvt_from_s64(const long long* in, unsigned* out32, unsigned long long* out64, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    long long x = in[i];
    unsigned* o = out32 + i * INT_OUT32;
    o[0] = __float_as_uint(__ll2float_rn(x));
    o[1] = __float_as_uint(__ll2float_rz(x));
    o[2] = __float_as_uint(__ll2float_ru(x));
    o[3] = __float_as_uint(__ll2float_rd(x));
    o[4] = __float_as_uint((float)x);
    o[5] = (unsigned)(int)x;
    o[6] = (unsigned)(int)(short)x;
    o[7] = (unsigned)(unsigned char)x;
    unsigned long long* w = out64 + i * INT_OUT64;
    w[0] = __double_as_longlong(__ll2double_rn(x));
    w[1] = __double_as_longlong(__ll2double_rz(x));
    w[2] = __double_as_longlong(__ll2double_ru(x));
    w[3] = __double_as_longlong(__ll2double_rd(x));
    w[4] = __double_as_longlong((double)x);
    w[5] = (long long)(int)x;
}

extern "C" __global__ void cvt_from_u64(const unsigned long long* in, unsigned* out32, unsigned long long* out64, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    unsigned long long x = in[i];
    unsigned* o = out32 + i * INT_OUT32;
    o[0] = __float_as_uint(__ull2float_rn(x));
    o[1] = __float_as_uint(__ull2float_rz(x));
    o[2] = __float_as_uint(__ull2float_ru(x));
    o[3] = __float_as_uint(__ull2float_rd(x));
    o[4] = __float_as_uint((float)x);
    o[5] = (unsigned)x;
    o[6] = (unsigned)(unsigned short)x;
    o[7] = (unsigned)(int)(signed char)x;
    unsigned long long* w = out64 + i * INT_OUT64;
    w[0] = __double_as_longlong(__ull2double_rn(x));
    w[1] = __double_as_longlong(__ull2double_rz(x));
    w[2] = __double_as_longlong(__ull2double_ru(x));
    w[3] = __double_as_longlong(__ull2double_rd(x));
    w[4] = __double_as_longlong((double)x);
    w[5] = (unsigned long long)(unsigned)x;
}
