// Copies of rectangular (2D) and box-shaped (3D) regions between host and device memory.
#pragma once

#include <cstdint>

#include "context.h"
#include "cuda_driver_api.h"

namespace cudaemu::driver {

struct CopySide {
    CUmemorytype type;
    const void* host;     // host memory (destination sides cast the constness away)
    CUdeviceptr device;   // device memory
    CUarray array;        // arrays are not supported
    uint64_t x;           // byte offset in a row
    uint64_t y;           // row
    uint64_t z;           // slice (3D)
    uint64_t pitch;       // bytes from one row to the next
    uint64_t height;      // rows from one slice to the next (3D)
};

// Copies width bytes of height rows in each of depth slices. Device sides must stay inside one
// allocation of the context; arrays, a row wider than its pitch, or a slice taller than its
// height give CUDA_ERROR_INVALID_VALUE.
CUresult stridedCopy(Context& context, const CopySide& src, const CopySide& dst, uint64_t width,
                     uint64_t height, uint64_t depth);

}  // namespace cudaemu::driver
