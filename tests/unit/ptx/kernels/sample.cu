extern "C" __global__ void cast(const double* in, float* out, unsigned n) {
  unsigned i = blockIdx.x * blockDim.x + threadIdx.x;
  if (i < n) out[i] = (float)in[i];
}
extern "C" __global__ void sum256(const double* in, double* out, unsigned n) {
  __shared__ double s[256];
  double acc = 0;
  for (unsigned i = blockIdx.x * 256 + threadIdx.x; i < n; i += gridDim.x * 256) acc += in[i];
  s[threadIdx.x] = acc;
  __syncthreads();
  for (int k = 128; k > 0; k >>= 1) { if (threadIdx.x < k) s[threadIdx.x] += s[threadIdx.x + k]; __syncthreads(); }
  if (threadIdx.x == 0) out[blockIdx.x] = s[0];
}
extern "C" __global__ void transpose(const float* in, float* out, int w, int h) {
  __shared__ float t[16][17];
  int x = blockIdx.x*16 + threadIdx.x, y = blockIdx.y*16+threadIdx.y;
  if (x < w && y < h) t[threadIdx.y][threadIdx.x] = in[y*w+x];
  __syncthreads();
  x = blockIdx.y*16 + threadIdx.x; y = blockIdx.x*16+threadIdx.y;
  if (x < h && y < w) out[y*h+x] = t[threadIdx.x][threadIdx.y];
}
__device__ float helper(float a, int b) { float loc[8]; for (int i=0;i<8;i++) loc[i]=a*i+b; return loc[b&7]; }
__device__ int gcount = 5;
__constant__ float ctab[4] = {1,2,3,4};
extern "C" __global__ void misc(float* out, int* cnt, int n) {
  extern __shared__ float dyn[];
  int i = threadIdx.x;
  dyn[i] = helper(out[i], i);
  atomicAdd(cnt, 1); atomicAdd(&gcount, 1);
  unsigned m = __ballot_sync(0xffffffff, out[i] > 0);
  float v = __shfl_down_sync(0xffffffff, out[i], 1);
  __syncthreads();
  out[i] = dyn[(i+1)%blockDim.x] + v + m + ctab[i&3] + __sinf(v) + sqrtf(v) + 1.0f/v + __fdiv_rn(v,3.f) + (float)(n/i) + (n%i) + atomicCAS(cnt, 3, 4) + atomicMax(cnt,i) + atomicExch(out+1, 2.0f);
}
