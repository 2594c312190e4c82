// Sums of consecutive blocks of the input through dynamic shared memory; the launch needs
// blockDim.x floats of it. Also reports the launch shape: shape = [blockDim.x y z gridDim.x y].
__global__ void blocksum(float *sums, int *shape, const float *in, int n)
{
    extern __shared__ float part[];
    int t = threadIdx.x;
    int i = blockIdx.x * blockDim.x + t;
    part[t] = i < n ? in[i] : 0.0f;
    __syncthreads();
    for (int s = blockDim.x / 2; s > 0; s /= 2) {
        if (t < s) part[t] += part[t + s];
        __syncthreads();
    }
    if (t == 0) sums[blockIdx.x] = part[0];
    if (i == 0) {
        shape[0] = blockDim.x;
        shape[1] = blockDim.y;
        shape[2] = blockDim.z;
        shape[3] = gridDim.x;
        shape[4] = gridDim.y;
    }
}
