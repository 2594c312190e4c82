// Two outputs: the sum and the difference of two vectors.
__global__ void sumdiff(float *sum, float *diff, const float *a, const float *b, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n) {
        sum[i] = a[i] + b[i];
        diff[i] = a[i] - b[i];
    }
}
