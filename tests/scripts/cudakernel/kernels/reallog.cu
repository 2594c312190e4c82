// Natural logarithm that reports status 1016 (REALLOG) for a negative input.
__device__ int __KVR_PTX_ERROR_CODE;

__global__ void reallog(double *out, const double *in, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n) {
        if (in[i] < 0) __KVR_PTX_ERROR_CODE = 1016;
        out[i] = log(in[i]);
    }
}
