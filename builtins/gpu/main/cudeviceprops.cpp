// Reading a device's property record, the launch-limit tests and the record's host forms.
#include "gpu/main/cudeviceprops.h"

#include <iostream>
#include <limits>

#include "cuda_driver_api.h"
#include "util/cudaerrors.h"
#include "util/gpuutil.h"
#include "util/hostarray.h"

namespace Corvantis::GPU {

CuDevProps::CuDevProps(int index_)
    : index(index_), maxThreadBlockSize(3, 0), maxGridSize(2, 0)
{
    CUdevice dev = 0;
    checkCuResult(cuDeviceGet(&dev, index - 1), "zephyrix:gpu:CuInit",
                  "connecting to the CUDA device");

    const char* id = "zephyrix:gpu:InitDevProps";
    const char* op = "retrieving CUDA device properties";
    CUdevprop prop{};
    checkCuResult(cuDeviceGetProperties(&prop, dev), id, op);
    char buffer[256] = {};
    checkCuResult(cuDeviceGetName(buffer, sizeof buffer, dev), id, op);
    buffer[sizeof buffer - 1] = '\0';
    name = buffer;
    checkCuResult(cuDriverGetVersion(&driverVersion), id, op);
    driverVersionNumber = cudaVersionToDouble(driverVersion);
    checkCuResult(cuDeviceComputeCapability(&ccMajor, &ccMinor, dev), id, op);
    maxThreadsPerBlock = prop.maxThreadsPerBlock;
    sharedMemPerBlock = prop.sharedMemPerBlock;
    totalConstantMemory = prop.totalConstantMemory;
    checkCuResult(cuDeviceTotalMem(&totalMemory, dev), id, op);
    simdWidth = prop.SIMDWidth;
    checkCuResult(
        cuDeviceGetAttribute(&multiprocessorCount, CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT, dev),
        id, op);
    for (int i = 0; i < 3; ++i) {
        maxThreadBlockSize[i] = prop.maxThreadsDim[i];
    }
    for (int i = 0; i < 2; ++i) {
        maxGridSize[i] = prop.maxGridSize[i];
    }
    int value = 0;
    checkCuResult(cuDeviceGetAttribute(&value, CU_DEVICE_ATTRIBUTE_GPU_OVERLAP, dev), id, op);
    gpuOverlap = value > 0;
    value = 0;
    checkCuResult(cuDeviceGetAttribute(&value, CU_DEVICE_ATTRIBUTE_KERNEL_EXEC_TIMEOUT, dev), id,
                  op);
    kernelExecTimeout = value > 0;
}

bool CuDevProps::isComputeCapabilitySupported() const
{
    return ccMajor > 1 || (ccMajor == 1 && ccMinor >= 3);
}

bool CuDevProps::deviceSupportsDouble() const
{
    return ccMajor != 1 || ccMinor >= 3;
}

namespace {

// Narrows a size to int; false when it does not fit.
bool toInt(size_t value, int& out)
{
    if (value > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

}  // namespace

bool isBlockSizeValid(const CuDevProps& props, size_t x, size_t y, size_t z)
{
    int d[3];
    if (!toInt(x, d[0]) || !toInt(y, d[1]) || !toInt(z, d[2])) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (d[i] < 1 || d[i] > props.maxThreadBlockSize[i]) {
            return false;
        }
    }
    // Each factor is at most its limit, so the product is computed wide to avoid overflow.
    const long long threads = static_cast<long long>(d[0]) * d[1] * d[2];
    return threads <= props.maxThreadsPerBlock;
}

bool isGridSizeValid(const CuDevProps& props, size_t x, size_t y)
{
    int gx = 0;
    int gy = 0;
    if (!toInt(x, gx) || !toInt(y, gy)) {
        return false;
    }
    return gx <= props.maxGridSize[0] && gy <= props.maxGridSize[1];
}

bool isSharedMemSizeValid(const CuDevProps& props, size_t bytes)
{
    int b = 0;
    if (!toInt(bytes, b)) {
        return false;
    }
    return b <= props.sharedMemPerBlock;
}

qxArray* intVectorToDoubleRow(std::vector<int>& values)
{
    qxArray* row = qxCreateDoubleMatrix_730(1, values.size(), qxREAL);
    double* data = hostRealData<double>(row);
    for (size_t i = 0; i < values.size(); ++i) {
        data[i] = values[i];
    }
    values.clear();
    return row;
}

qxArray* devicePropsToStruct(const CuDevProps& props)
{
    qxArray* s = qxCreateStructMatrix_730(1, 1, numDeviceProperties, devicePropertyNames);
    HostArrayGuard guard(s);
    std::vector<int> blockSize = props.maxThreadBlockSize;
    std::vector<int> gridSize = props.maxGridSize;
    const std::string cc = std::to_string(props.ccMajor) + "." + std::to_string(props.ccMinor);
    // The struct owns each field value as soon as it is set.
    const auto set = [s](int field, qxArray* value) {
        qxSetField_730(s, 0, devicePropertyNames[field], value);
    };
    set(0, qxCreateString(props.name.c_str()));
    set(1, qxCreateDoubleScalar(props.index));
    set(2, qxCreateString(cc.c_str()));
    set(3, qxCreateLogicalScalar(props.deviceSupportsDouble()));
    set(4, qxCreateDoubleScalar(props.driverVersionNumber));
    set(5, qxCreateDoubleScalar(props.maxThreadsPerBlock));
    set(6, qxCreateDoubleScalar(props.sharedMemPerBlock));
    set(7, intVectorToDoubleRow(blockSize));
    set(8, intVectorToDoubleRow(gridSize));
    set(9, qxCreateDoubleScalar(props.simdWidth));
    set(10, qxCreateDoubleScalar(props.totalMemory));
    set(11, qxCreateDoubleScalar(props.multiprocessorCount));
    set(12, qxCreateLogicalScalar(props.gpuOverlap));
    set(13, qxCreateLogicalScalar(props.kernelExecTimeout));
    set(14, qxCreateLogicalScalar(props.isComputeCapabilitySupported()));
    return guard.release();
}

void printDeviceProps(const CuDevProps& props)
{
    std::ostream& out = std::cout;
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    out << "Device name:            " << props.name << "\n";
    out << "Device index:           " << props.index << "\n";
    out << "Compute capability:     " << props.ccMajor << "." << props.ccMinor << "\n";
    out << "Driver version:         " << props.driverVersion << "\n";
    out << "Driver CUDA version:    " << props.driverVersionNumber << "\n";
    out << "Max threads per block:  " << props.maxThreadsPerBlock << "\n";
    out << "Shared mem per block:   " << props.sharedMemPerBlock << "\n";
    out << "SIMD width:             " << props.simdWidth << "\n";
    out << "Total device memory:    " << props.totalMemory << "\n";
    out << "Multiprocessor count:   " << props.multiprocessorCount << "\n";
    out << "GPU overlaps transfers: " << flag(props.gpuOverlap) << "\n";
    out << "Kernel exec timeout:    " << flag(props.kernelExecTimeout) << "\n";
}

}  // namespace Corvantis::GPU
