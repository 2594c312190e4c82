#include "strided_copy.h"

#include <cstring>

namespace cudaemu::driver {

namespace {

// Resolves one side to the host address of its first byte; nullptr when it is unusable.
uint8_t* resolve(Context& context, const CopySide& side, uint64_t width, uint64_t height, uint64_t depth)
{
    if (height > 1 || depth > 1) {
        if (side.x + width > side.pitch)
            return nullptr;
    }
    if (depth > 1 && side.y + height > side.height)
        return nullptr;
    uint64_t slice = side.pitch * side.height;
    uint64_t first = side.z * slice + side.y * side.pitch + side.x;
    uint64_t last = (side.z + depth - 1) * slice + (side.y + height - 1) * side.pitch + side.x + width;
    switch (side.type) {
    case CU_MEMORYTYPE_HOST:
        return side.host == nullptr ? nullptr
                                    : static_cast<uint8_t*>(const_cast<void*>(side.host)) + first;
    case CU_MEMORYTYPE_DEVICE: {
        uint8_t* base = context.hostRange(uint64_t(side.device) + first, last - first);
        return base;
    }
    default:
        return nullptr;
    }
}

}  // namespace

CUresult stridedCopy(Context& context, const CopySide& src, const CopySide& dst, uint64_t width,
                     uint64_t height, uint64_t depth)
{
    if (width == 0 || height == 0 || depth == 0)
        return CUDA_SUCCESS;
    uint8_t* from = resolve(context, src, width, height, depth);
    uint8_t* to = resolve(context, dst, width, height, depth);
    if (from == nullptr || to == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    uint64_t srcSlice = src.pitch * src.height;
    uint64_t dstSlice = dst.pitch * dst.height;
    for (uint64_t z = 0; z < depth; ++z)
        for (uint64_t y = 0; y < height; ++y)
            std::memmove(to + z * dstSlice + y * dst.pitch, from + z * srcSlice + y * src.pitch, width);
    return CUDA_SUCCESS;
}

}  // namespace cudaemu::driver
