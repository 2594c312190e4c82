#include "device_range.h"

#include <cstdlib>
#include <limits>
#include <mutex>

#include "platform.h"
#include "runtime_state.h"

namespace cudaemu::libs {
namespace {

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturate(unsigned __int128 v)
{
    return v > kSaturated ? kSaturated : static_cast<std::uint64_t>(v);
}

std::uint64_t magnitude(std::int64_t v)
{
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

}  // namespace

std::uint64_t vectorBytes(std::int64_t n, std::int64_t inc, std::size_t elementSize)
{
    if (n <= 0) {
        return 0;
    }
    const unsigned __int128 span =
        static_cast<unsigned __int128>(n - 1) * magnitude(inc) + 1;
    return saturate(span * elementSize);
}

std::uint64_t matrixBytes(std::int64_t rows, std::int64_t cols, std::int64_t ld,
                          std::size_t elementSize)
{
    if (rows <= 0 || cols <= 0) {
        return 0;
    }
    const unsigned __int128 span =
        static_cast<unsigned __int128>(cols - 1) * magnitude(ld) + static_cast<std::uint64_t>(rows);
    return saturate(span * elementSize);
}

void* hostRange(const void* devicePointer, std::uint64_t bytes)
{
    const auto address = reinterpret_cast<std::uintptr_t>(devicePointer);
    if (bytes == 0 || address > std::numeric_limits<std::uint32_t>::max()) {
        return nullptr;
    }
    Platform& platform = Platform::instance();
    std::lock_guard lock(platform.mutex());
    Context* context = platform.currentContext();
    return context == nullptr ? nullptr : context->hostRange(address, bytes);
}

std::uint64_t currentDeviceMemoryBytes()
{
    Platform& platform = Platform::instance();
    std::lock_guard lock(platform.mutex());
    Context* context = platform.currentContext();
    return context == nullptr ? 0 : context->device().allocator().totalBytes();
}

bool ensureRuntimeContext()
{
    Context* context = nullptr;
    return runtimeContext(context) == cudaSuccess;
}

int injectedFailure(const char* entry)
{
    Platform& platform = Platform::instance();
    std::lock_guard lock(platform.mutex());
    return platform.injectedFailure(entry);
}

}  // namespace cudaemu::libs
