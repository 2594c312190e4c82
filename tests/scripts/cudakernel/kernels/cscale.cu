// Complex scaling: x = s * x, in double and single precision.
__global__ void cscale(double2 *x, double2 s, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n) {
        double2 v = x[i];
        x[i] = make_double2(s.x * v.x - s.y * v.y, s.x * v.y + s.y * v.x);
    }
}

__global__ void cscalef(float2 *x, float2 s, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n) {
        float2 v = x[i];
        x[i] = make_float2(s.x * v.x - s.y * v.y, s.x * v.y + s.y * v.x);
    }
}
