// FFTW's single- and double-precision interfaces behind one shape, so the transform plans are
// written once for both.
#pragma once

#include <fftw3.h>

namespace cudaemu::fft {

struct SinglePrecision {
    using Complex = fftwf_complex;
    using Plan = fftwf_plan;
    static Plan planMany(int rank, const int* n, int howmany, Complex* data, int dist, int sign,
                         unsigned flags)
    {
        return fftwf_plan_many_dft(rank, n, howmany, data, nullptr, 1, dist, data, nullptr, 1,
                                   dist, sign, flags);
    }
    static void execute(Plan p, Complex* data) { fftwf_execute_dft(p, data, data); }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
    static void* allocate(size_t bytes) { return fftwf_malloc(bytes); }
    static void release(void* p) { fftwf_free(p); }
    static int alignmentOf(void* p) { return fftwf_alignment_of(static_cast<float*>(p)); }
};

struct DoublePrecision {
    using Complex = fftw_complex;
    using Plan = fftw_plan;
    static Plan planMany(int rank, const int* n, int howmany, Complex* data, int dist, int sign,
                         unsigned flags)
    {
        return fftw_plan_many_dft(rank, n, howmany, data, nullptr, 1, dist, data, nullptr, 1,
                                  dist, sign, flags);
    }
    static void execute(Plan p, Complex* data) { fftw_execute_dft(p, data, data); }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
    static void* allocate(size_t bytes) { return fftw_malloc(bytes); }
    static void release(void* p) { fftw_free(p); }
    static int alignmentOf(void* p) { return fftw_alignment_of(static_cast<double*>(p)); }
};

}  // namespace cudaemu::fft
