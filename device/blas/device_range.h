// Access of the library stand-ins (BLAS, FFT, LU) to the emulated device's memory.
//
// The libraries receive device pointers: 32-bit device addresses widened with zeros to pointer
// width. Before any data is touched, every range a routine will read or write is resolved here
// through the current context's memory, so a bad pointer becomes an error status of the routine
// instead of a stray host access.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cudaemu::libs {

// Bytes spanned by n elements of elementSize, inc elements apart (either sign); 0 for n <= 0.
// Saturates at UINT64_MAX, which no allocation can hold.
std::uint64_t vectorBytes(std::int64_t n, std::int64_t inc, std::size_t elementSize);

// Bytes spanned by a column-major rows-by-cols matrix with leading dimension ld; 0 when empty.
std::uint64_t matrixBytes(std::int64_t rows, std::int64_t cols, std::int64_t ld,
                          std::size_t elementSize);

// Host address of the device range [devicePointer, devicePointer + bytes) when the whole range
// lies inside one live allocation of the context current on the calling thread; nullptr when it
// does not, when no context is current, or when bytes is 0.
void* hostRange(const void* devicePointer, std::uint64_t bytes);

template <typename T>
T* hostRangeAs(const void* devicePointer, std::uint64_t bytes)
{
    return static_cast<T*>(hostRange(devicePointer, bytes));
}

// Total memory of the current context's device; 0 when no context is current.
std::uint64_t currentDeviceMemoryBytes();

// The status the test setting CUDAEMU_FAIL makes the named entry point return (0 to go on); the
// entry point returns it before any other check and with no side effect.
int injectedFailure(const char* entry);

// Makes the CUDA runtime's context current on the calling thread (its first use); false when the
// runtime has no usable device.
bool ensureRuntimeContext();

}  // namespace cudaemu::libs
