// A user kernel for the tour: y = a * x + b * y, element by element.
// Its PTX is committed next to it; to make it again:
//   /usr/local/cuda/bin/nvcc -ptx -arch=sm_75 axpby.cu -o axpby.ptx
__global__ void axpby(float *y, float a, const float *x, float b, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n) {
        y[i] = a * x[i] + b * y[i];
    }
}
