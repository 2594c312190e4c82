// Library functions in single and double precision. Per input pair (x, y) each thread writes
// sin(x), exp(x), log(x), pow(x, y), tanh(x), fmod(x, y), in that order. The float overloads
// are the single-precision functions (sinf, expf, ...).

template <typename T>
__device__ void apply_all(const T* x, const T* y, T* out, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    T a = x[i], b = y[i];
    T* o = out + i * 6;
    o[0] = sin(a);
    o[1] = exp(a);
    o[2] = log(a);
    o[3] = pow(a, b);
    o[4] = tanh(a);
    o[5] = fmod(a, b);
}

extern "C" __global__ void math_f32(const float* x, const float* y, float* out, int n) { apply_all(x, y, out, n); }
extern "C" __global__ void math_f64(const double* x, const double* y, double* out, int n) { apply_all(x, y, out, n); }
