// A kernel limited to 128 threads per block.
__global__ void __launch_bounds__(128) bounded(int *out)
{
    out[threadIdx.x] = threadIdx.x;
}
