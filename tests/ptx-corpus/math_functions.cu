// Library functions in single and double precision. Per input pair (x, y) each thread writes
// sin(x), exp(x), log(x), pow(x, y), tanh(x), fmod(x, y), in that order.

extern "C" __global__ void math_f32(const float* x, const float* y, float* out, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    float a = x[i], b = y[i];
    float* o = out + i * 6;
    o[0] = sinf(a);
    o[1] = expf(a);
    o[2] = logf(a);
    o[3] = powf(a, b);
    o[4] = tanhf(a);
    o[5] = fmodf(a, b);
}

extern "C" __global__ void math_f64(const double* x, const double* y, double* out, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    double a = x[i], b = y[i];
    double* o = out + i * 6;
    o[0] = sin(a);
    o[1] = exp(a);
    o[2] = log(a);
    o[3] = pow(a, b);
    o[4] = tanh(a);
    o[5] = fmod(a, b);
}
