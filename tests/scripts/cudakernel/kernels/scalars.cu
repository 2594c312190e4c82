// Writes each scalar parameter (complex ones as two values) into out, so that the parameter
// block's layout can be checked: out = [c z.x z.y s w.x w.y q u b].
__global__ void scalars(double *out, char c, double2 z, short s, float2 w, long long q, unsigned char u,
                        bool b)
{
    if (threadIdx.x == 0 && blockIdx.x == 0) {
        out[0] = c;
        out[1] = z.x;
        out[2] = z.y;
        out[3] = s;
        out[4] = w.x;
        out[5] = w.y;
        out[6] = (double)q;
        out[7] = u;
        out[8] = b ? 1.0 : 0.0;
    }
}
