// 16x16 tiled transpose through shared memory. in is rows x cols, row-major; out is cols x rows.
// The tile has a padding column; edge tiles are partial when a side is not a multiple of 16.

template <typename T>
__device__ void transpose16(const T* in, T* out, int rows, int cols)
{
    __shared__ T tile[16][17];
    int x = blockIdx.x * 16 + threadIdx.x;
    int y = blockIdx.y * 16 + threadIdx.y;
    if (x < cols && y < rows) tile[threadIdx.y][threadIdx.x] = in[y * cols + x];
    __syncthreads();
    x = blockIdx.y * 16 + threadIdx.x;
    y = blockIdx.x * 16 + threadIdx.y;
    if (x < rows && y < cols) out[y * rows + x] = tile[threadIdx.x][threadIdx.y];
}

extern "C" __global__ void transpose16_float(const float* in, float* out, int rows, int cols) { transpose16(in, out, rows, cols); }
extern "C" __global__ void transpose16_double(const double* in, double* out, int rows, int cols) { transpose16(in, out, rows, cols); }
