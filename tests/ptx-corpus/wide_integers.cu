// 64-bit integer arithmetic: high halves of products, widening multiply-add, 128-bit arithmetic
// built from 64-bit carries (in C and in explicit carry chains), bit counting and shifts.

// Per pair (a, b) of 64-bit values:
// [0] high 64 bits of a*b unsigned, [1] signed, [2] low 64 bits of a*b,
// [3] high 32 bits of lo32(a)*lo32(b) unsigned, [4] signed,
// [5] lo32(a)*lo32(b) widened signed plus a, [6] widened unsigned plus b,
// [7..8] 128-bit sum (lo, hi) of (a, b) + (b, a) in C, [9..10] the same through add.cc/addc,
// [11..12] 128-bit difference (a, b) - (b, a) through sub.cc/subc,
// [13..14] 128-bit product a*b through unsigned __int128,
// [15] popcount(a) | clz(b) << 8 | ffs(a) << 16, [16] bit reverse of a,
// [17] a >> (b & 63) arithmetic, [18] a >> (b & 63) logical, [19] a << (b & 63),
// [20] rotate a left by (b & 63), [21] 32-bit funnel shift of the halves of a by b,
// [22] absolute difference |a - b| as unsigned with signed comparison,
// [23..24] 96-bit product of the 64-bit a by lo32(b) through mul/mad.lo.cc/madc.hi (low 64 bits,
// then bits 64..95), [25] mad.wide.u32 lo32(a) * lo32(b) + b, [26] mad.wide.s32 of the same + a.
extern "C" __global__ void wide_arith(const long long* A, const long long* B, unsigned long long* out, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    long long a = A[i], b = B[i];
    unsigned long long ua = a, ub = b;
    unsigned long long* o = out + i * 27;
    o[0] = __umul64hi(ua, ub);
    o[1] = __mul64hi(a, b);
    o[2] = ua * ub;
    unsigned a32 = (unsigned)ua, b32 = (unsigned)ub;
    o[3] = __umulhi(a32, b32);
    o[4] = (unsigned)__mulhi((int)a32, (int)b32);
    o[5] = (unsigned long long)((long long)(int)a32 * (int)b32 + a);
    o[6] = (unsigned long long)a32 * b32 + ub;

    unsigned long long lo = ua + ub;
    unsigned long long hi = ub + ua + (lo < ua);
    o[7] = lo;
    o[8] = hi;

    unsigned long long clo, chi;
    asm("add.cc.u64 %0, %2, %3;\n\taddc.u64 %1, %3, %2;" : "=l"(clo), "=l"(chi) : "l"(ua), "l"(ub));
    o[9] = clo;
    o[10] = chi;
    unsigned long long dlo, dhi;
    asm("sub.cc.u64 %0, %2, %3;\n\tsubc.u64 %1, %3, %2;" : "=l"(dlo), "=l"(dhi) : "l"(ua), "l"(ub));
    o[11] = dlo;
    o[12] = dhi;

    unsigned __int128 p = (unsigned __int128)ua * ub;
    o[13] = (unsigned long long)p;
    o[14] = (unsigned long long)(p >> 64);

    o[15] = (unsigned long long)__popcll(ua) | (unsigned long long)__clzll(b) << 8 | (unsigned long long)__ffsll(a) << 16;
    o[16] = __brevll(ua);
    int s = (int)(ub & 63);
    o[17] = (unsigned long long)(a >> s);
    o[18] = ua >> s;
    o[19] = ua << s;
    o[20] = s == 0 ? ua : (ua << s) | (ua >> (64 - s));
    o[21] = __funnelshift_l((unsigned)ua, (unsigned)(ua >> 32), (unsigned)ub);
    o[22] = a > b ? ua - ub : ub - ua;

    unsigned l0 = (unsigned)ua, l1 = (unsigned)(ua >> 32), m = (unsigned)ub;
    unsigned r0, r1, r2;
    asm("mul.lo.u32 %0, %3, %5;\n\t"
        "mul.hi.u32 %1, %3, %5;\n\t"
        "mad.lo.cc.u32 %1, %4, %5, %1;\n\t"
        "madc.hi.u32 %2, %4, %5, 0;"
        : "=&r"(r0), "=&r"(r1), "=&r"(r2) : "r"(l0), "r"(l1), "r"(m));
    o[23] = (unsigned long long)r1 << 32 | r0;
    o[24] = r2;
    unsigned long long wu;
    long long ws;
    asm("mad.wide.u32 %0, %1, %2, %3;" : "=l"(wu) : "r"(a32), "r"(b32), "l"(ub));
    asm("mad.wide.s32 %0, %1, %2, %3;" : "=l"(ws) : "r"(a32), "r"(b32), "l"(a));
    o[25] = wu;
    o[26] = (unsigned long long)ws;
}

// Sum of n 64-bit values into a 128-bit accumulator per thread, carries propagated by
// add.cc/addc.cc/addc over four 32-bit limbs.
extern "C" __global__ void sum128(const unsigned long long* in, int count, unsigned* out, int n)
{
    int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i >= n) return;
    unsigned l0 = 0, l1 = 0, l2 = 0, l3 = 0;
    for (int k = 0; k < count; ++k) {
        unsigned long long v = in[i * count + k];
        asm("add.cc.u32 %0, %0, %4;\n\t"
            "addc.cc.u32 %1, %1, %5;\n\t"
            "addc.cc.u32 %2, %2, 0;\n\t"
            "addc.u32 %3, %3, 0;"
            : "+r"(l0), "+r"(l1), "+r"(l2), "+r"(l3)
            : "r"((unsigned)v), "r"((unsigned)(v >> 32)));
    }
    out[i * 4 + 0] = l0;
    out[i * 4 + 1] = l1;
    out[i * 4 + 2] = l2;
    out[i * 4 + 3] = l3;
}
