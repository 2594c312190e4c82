// The property record of one CUDA device, its launch limits and its host forms.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "gpu/main/gpuexport.h"
#include "qx.h"

namespace Corvantis::GPU {

struct GPU_EXPORT CuDevProps {
    // An empty record, filled by assignment.
    CuDevProps() = default;
    // Reads the record of device index (1-based) from the driver; raises on failure.
    explicit CuDevProps(int index);

    // Compute capability 1.3 or higher.
    bool isComputeCapabilitySupported() const;
    bool deviceSupportsDouble() const;

    std::string name;
    int index = 0;
    int ccMajor = 0;
    int ccMinor = 0;
    int driverVersion = 0;
    double driverVersionNumber = 0;
    int maxThreadsPerBlock = 0;
    int sharedMemPerBlock = 0;
    int totalConstantMemory = 0;
    unsigned int totalMemory = 0;
    int simdWidth = 0;
    int multiprocessorCount = 0;
    std::vector<int> maxThreadBlockSize;
    std::vector<int> maxGridSize;
    bool gpuOverlap = false;
    bool kernelExecTimeout = false;
};

// Launch limits; false (never an error) for a size out of range.
bool isBlockSizeValid(const CuDevProps& props, size_t x, size_t y, size_t z);
bool isGridSizeValid(const CuDevProps& props, size_t x, size_t y);
bool isSharedMemSizeValid(const CuDevProps& props, size_t bytes);

constexpr int numDeviceProperties = 15;
// Field names of the host property struct, in order.
extern const char* devicePropertyNames[numDeviceProperties];

// A new 1x1 host struct of the record (owned by the caller).
qxArray* devicePropsToStruct(const CuDevProps& props);
// A new 1xN double host row of the values; the vector is left empty.
qxArray* intVectorToDoubleRow(std::vector<int>& values);
// Text dump to standard output.
void printDeviceProps(const CuDevProps& props);

}  // namespace Corvantis::GPU
