// Initialization, version and device queries.
#include <algorithm>
#include <cstring>

#include "entry.h"

using cudaemu::Device;
using cudaemu::DeviceSpec;
using cudaemu::driver::Entry;

namespace {

const DeviceSpec* specOf(Entry& entry, CUdevice dev)
{
    Device* d = entry.platform().device(dev);
    return d == nullptr ? nullptr : &d->spec();
}

}  // namespace

extern "C" {

CUresult cuInit(unsigned int Flags)
{
    Entry entry(__func__, Entry::Needs::Nothing);
    if (entry.status() != CUDA_SUCCESS)
        return entry.status();
    if (Flags != 0)
        return CUDA_ERROR_INVALID_VALUE;
    return entry.platform().initialize();
}

CUresult cuDriverGetVersion(int* driverVersion)
{
    Entry entry(__func__, Entry::Needs::Nothing);
    if (entry.status() != CUDA_SUCCESS)
        return entry.status();
    if (driverVersion == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    int version = 0;
    if (!entry.platform().driverVersion(version))
        return CUDA_ERROR_INVALID_VALUE;
    *driverVersion = version;
    return CUDA_SUCCESS;
}

CUresult cuDeviceGetCount(int* count)
{
    CUDAEMU_ENTER();
    if (count == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    *count = entry.platform().deviceCount();
    return CUDA_SUCCESS;
}

CUresult cuDeviceGet(CUdevice* device, int ordinal)
{
    CUDAEMU_ENTER();
    if (device == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    if (entry.platform().device(ordinal) == nullptr)
        return CUDA_ERROR_INVALID_DEVICE;
    *device = ordinal;
    return CUDA_SUCCESS;
}

CUresult cuDeviceGetName(char* name, int len, CUdevice dev)
{
    CUDAEMU_ENTER();
    const DeviceSpec* spec = specOf(entry, dev);
    if (spec == nullptr)
        return CUDA_ERROR_INVALID_DEVICE;
    if (name == nullptr || len <= 0)
        return CUDA_ERROR_INVALID_VALUE;
    size_t n = std::min(spec->name.size(), size_t(len) - 1);
    std::memcpy(name, spec->name.data(), n);
    name[n] = '\0';
    return CUDA_SUCCESS;
}

CUresult cuDeviceComputeCapability(int* major, int* minor, CUdevice dev)
{
    CUDAEMU_ENTER();
    const DeviceSpec* spec = specOf(entry, dev);
    if (spec == nullptr)
        return CUDA_ERROR_INVALID_DEVICE;
    if (major == nullptr || minor == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    *major = spec->ccMajor;
    *minor = spec->ccMinor;
    return CUDA_SUCCESS;
}

CUresult cuDeviceTotalMem(unsigned int* bytes, CUdevice dev)
{
    CUDAEMU_ENTER();
    const DeviceSpec* spec = specOf(entry, dev);
    if (spec == nullptr)
        return CUDA_ERROR_INVALID_DEVICE;
    if (bytes == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    *bytes = static_cast<unsigned int>(spec->memoryBytes);
    return CUDA_SUCCESS;
}

CUresult cuDeviceGetProperties(CUdevprop* prop, CUdevice dev)
{
    CUDAEMU_ENTER();
    const DeviceSpec* spec = specOf(entry, dev);
    if (spec == nullptr)
        return CUDA_ERROR_INVALID_DEVICE;
    if (prop == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    prop->maxThreadsPerBlock = spec->maxThreadsPerBlock;
    for (int i = 0; i < 3; ++i) {
        prop->maxThreadsDim[i] = spec->maxBlock[size_t(i)];
        prop->maxGridSize[i] = spec->maxGrid[size_t(i)];
    }
    prop->sharedMemPerBlock = spec->sharedPerBlock;
    prop->totalConstantMemory = spec->constantBytes;
    prop->SIMDWidth = spec->warpSize;
    prop->memPitch = spec->memPitch;
    prop->regsPerBlock = spec->registersPerBlock;
    prop->clockRate = spec->clockRateKHz;
    prop->textureAlign = spec->textureAlign;
    return CUDA_SUCCESS;
}

CUresult cuDeviceGetAttribute(int* pi, CUdevice_attribute attrib, CUdevice dev)
{
    CUDAEMU_ENTER();
    const DeviceSpec* spec = specOf(entry, dev);
    if (spec == nullptr)
        return CUDA_ERROR_INVALID_DEVICE;
    if (pi == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    const DeviceSpec& s = *spec;
    int value = 0;
    switch (attrib) {
    case CU_DEVICE_ATTRIBUTE_MAX_THREADS_PER_BLOCK: value = s.maxThreadsPerBlock; break;
    case CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_X: value = s.maxBlock[0]; break;
    case CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_Y: value = s.maxBlock[1]; break;
    case CU_DEVICE_ATTRIBUTE_MAX_BLOCK_DIM_Z: value = s.maxBlock[2]; break;
    case CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_X: value = s.maxGrid[0]; break;
    case CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_Y: value = s.maxGrid[1]; break;
    case CU_DEVICE_ATTRIBUTE_MAX_GRID_DIM_Z: value = s.maxGrid[2]; break;
    case CU_DEVICE_ATTRIBUTE_MAX_SHARED_MEMORY_PER_BLOCK: value = s.sharedPerBlock; break;
    case CU_DEVICE_ATTRIBUTE_TOTAL_CONSTANT_MEMORY: value = s.constantBytes; break;
    case CU_DEVICE_ATTRIBUTE_WARP_SIZE: value = s.warpSize; break;
    case CU_DEVICE_ATTRIBUTE_MAX_PITCH: value = s.memPitch; break;
    case CU_DEVICE_ATTRIBUTE_MAX_REGISTERS_PER_BLOCK: value = s.registersPerBlock; break;
    case CU_DEVICE_ATTRIBUTE_CLOCK_RATE: value = s.clockRateKHz; break;
    case CU_DEVICE_ATTRIBUTE_TEXTURE_ALIGNMENT: value = s.textureAlign; break;
    case CU_DEVICE_ATTRIBUTE_GPU_OVERLAP: value = s.gpuOverlap ? 1 : 0; break;
    case CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT: value = s.multiprocessors; break;
    case CU_DEVICE_ATTRIBUTE_KERNEL_EXEC_TIMEOUT: value = s.kernelTimeout ? 1 : 0; break;
    case CU_DEVICE_ATTRIBUTE_INTEGRATED: value = 0; break;
    case CU_DEVICE_ATTRIBUTE_CAN_MAP_HOST_MEMORY: value = 0; break;
    case CU_DEVICE_ATTRIBUTE_COMPUTE_MODE: value = CU_COMPUTEMODE_DEFAULT; break;
    case CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE1D_WIDTH: value = 8192; break;
    case CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_WIDTH: value = 65536; break;
    case CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_HEIGHT: value = 65535; break;
    case CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE3D_WIDTH: value = 2048; break;
    case CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE3D_HEIGHT: value = 2048; break;
    case CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE3D_DEPTH: value = 2048; break;
    case CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_ARRAY_WIDTH: value = 16384; break;
    case CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_ARRAY_HEIGHT: value = 16384; break;
    case CU_DEVICE_ATTRIBUTE_MAXIMUM_TEXTURE2D_ARRAY_NUMSLICES: value = 2048; break;
    case CU_DEVICE_ATTRIBUTE_SURFACE_ALIGNMENT: value = s.textureAlign; break;
    case CU_DEVICE_ATTRIBUTE_CONCURRENT_KERNELS: value = 0; break;
    case CU_DEVICE_ATTRIBUTE_ECC_ENABLED: value = 0; break;
    default: return CUDA_ERROR_INVALID_VALUE;
    }
    *pi = value;
    return CUDA_SUCCESS;
}

}  // extern "C"
