// Writes far past the end of its output.
__global__ void overrun(float *out, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    out[i * 1000003 + n] = 1.0f;
}
