// CUDAKernel instance data: construction, the description of its inputs, and its properties.
#include "cudakernel/kernel.h"

#include <algorithm>
#include <cmath>

#include "cuda_driver_api.h"
#include "gpu/main/cudeviceprops.h"
#include "gpu/main/module.h"
#include "gpu/main/modulestore.h"
#include "util/cudaerrors.h"
#include "util/hostarray.h"

namespace Corvantis::GPU {

namespace {

// The values of an integer-valued size vector, as doubles.
std::vector<double> sizeValues(const qxArray* value)
{
    const size_t n = qxGetNumberOfElements(value);
    if (qxGetClassID(value) == qxDOUBLE_CLASS) {
        const double* p = hostRealData<const double>(value);
        return std::vector<double>(p, p + n);
    }
    HostArrayGuard copy(qxCreateConvertedCopy(value, qxDOUBLE_CLASS));
    if (copy.get() == nullptr) {
        return {};
    }
    const double* p = hostRealData<const double>(copy.get());
    return std::vector<double>(p, p + n);
}

[[noreturn]] void throwInvalidSharedMemorySize(int32_t limit)
{
    qxErrMsgIdAndTxt("zephyrix:gpu:InvalidShmemSize",
                     "The shared memory size for a kernel must be a positive integer, and must not exceed "
                     "the device's limit on the amount of shared memory per block (%d bytes).",
                     static_cast<int>(limit));
}

}  // namespace

Kernel::Kernel(boost::shared_ptr<CuDev> dev) : device(dev) {}

Kernel::~Kernel() = default;

void Kernel::init(const std::string& ptxText, std::string entry, uint32_t maxOutputs, uint32_t n,
                  std::vector<bool> vectorFlags, std::vector<bool> constFlags,
                  std::vector<uint32_t> directions, std::vector<std::string> classNames,
                  std::vector<bool> complexFlags)
{
    boost::shared_ptr<CuDev> dev = device.getDevice();
    module = dev->getModuleStore()->loadModulePtrFromImage(ptxText);

    entryPoint = std::move(entry);
    maxNumLHSArguments = maxOutputs;
    numRHSArguments = n;
    isVector.assign(n, false);
    isConst.assign(n, false);
    argumentDirection.assign(n, 0);
    argumentClass.assign(n, 0);
    isComplex.assign(n, 0);

    maxThreadsPerBlock = calcThreadsPerBlock(module, entryPoint);

    for (uint32_t i = 0; i < n; ++i) {
        isVector[i] = vectorFlags[i];
        isConst[i] = constFlags[i];
        argumentDirection[i] = directions[i];
        argumentClass[i] = static_cast<uint32_t>(qxClassIDFromClassName(classNames[i].c_str()));
        isComplex[i] = complexFlags[i] ? 1 : 0;
    }
}

uint32_t Kernel::calcThreadsPerBlock(boost::shared_ptr<Module> mod, const std::string& entry)
{
    CUfunction function = mod->getFunction(entry);
    int threads = 0;
    checkCuResult(cuFuncGetAttribute(&threads, CU_FUNC_ATTRIBUTE_MAX_THREADS_PER_BLOCK, function),
                  "zephyrix:gpu:CalcThreadsPerBlock",
                  "calculating maximum allowed threads per block");
    return static_cast<uint32_t>(threads);
}

qxArray* Kernel::getThreadBlockSize() const
{
    qxArray* a = qxCreateNumericMatrix_730(1, 3, qxDOUBLE_CLASS, qxREAL);
    double* p = hostRealData<double>(a);
    for (int i = 0; i < 3; ++i) {
        p[i] = threadBlockSize[i];
    }
    return a;
}

void Kernel::setThreadBlockSize(const qxArray* value)
{
    const CuDevProps props = device.getDevice()->getDeviceProps();
    const size_t count = qxGetNumberOfElements(value);
    if (count > 3 || !qxIsIntVector(value)) {
        throwInvalidThreadBlockSize(maxThreadsPerBlock, props.maxThreadBlockSize);
    }
    const std::vector<double> values = sizeValues(value);
    uint32_t dims[3] = {1, 1, 1};
    for (size_t i = 0; i < count; ++i) {
        const double v = i < values.size() ? values[i] : -1.0;
        if (v <= -1.0 || v >= 4294967296.0) {
            throwInvalidThreadBlockSize(maxThreadsPerBlock, props.maxThreadBlockSize);
        }
        dims[i] = static_cast<uint32_t>(std::trunc(v));
    }
    const uint64_t product = uint64_t{dims[0]} * dims[1] * dims[2];
    if (product > maxThreadsPerBlock || !isBlockSizeValid(props, dims[0], dims[1], dims[2])) {
        throwInvalidThreadBlockSize(maxThreadsPerBlock, props.maxThreadBlockSize);
    }
    for (int i = 0; i < 3; ++i) {
        threadBlockSize[i] = dims[i];
    }
}

double Kernel::getMaxThreadsPerBlock() const
{
    return maxThreadsPerBlock;
}

qxArray* Kernel::getGridSize() const
{
    qxArray* a = qxCreateNumericMatrix_730(1, 2, qxDOUBLE_CLASS, qxREAL);
    double* p = hostRealData<double>(a);
    p[0] = gridSize[0];
    p[1] = gridSize[1];
    return a;
}

void Kernel::setGridSize(const qxArray* value)
{
    const CuDevProps props = device.getDevice()->getDeviceProps();
    const size_t count = qxGetNumberOfElements(value);
    if (count > 2 || !qxIsIntVector(value)) {
        throwInvalidGridSize(props.maxGridSize);
    }
    const std::vector<double> values = sizeValues(value);
    uint32_t dims[2] = {1, 1};
    for (size_t i = 0; i < count; ++i) {
        const double v = i < values.size() ? values[i] : 0.0;
        if (!(v >= 1.0 && v < 4294967296.0)) {
            throwInvalidGridSize(props.maxGridSize);
        }
        dims[i] = static_cast<uint32_t>(v);
    }
    if (!isGridSizeValid(props, dims[0], dims[1])) {
        throwInvalidGridSize(props.maxGridSize);
    }
    gridSize[0] = dims[0];
    gridSize[1] = dims[1];
}

double Kernel::getSharedMemorySize() const
{
    return sharedMemorySize;
}

void Kernel::setSharedMemorySize(double x)
{
    const CuDevProps props = device.getDevice()->getDeviceProps();
    const int32_t limit = props.sharedMemPerBlock;
    if (!(x > -2147483649.0 && x < 2147483648.0)) {
        throwInvalidSharedMemorySize(limit);
    }
    const int32_t v = static_cast<int32_t>(std::trunc(x));
    if (x != v || v < 0 || v > limit) {
        throwInvalidSharedMemorySize(limit);
    }
    sharedMemorySize = static_cast<uint32_t>(v);
}

const char* Kernel::getEntryPoint() const
{
    return entryPoint.c_str();
}

double Kernel::getMaxNumLHSArguments() const
{
    return maxNumLHSArguments;
}

double Kernel::getNumRHSArguments() const
{
    return numRHSArguments;
}

qxArray* Kernel::getArgumentTypes() const
{
    // The tables hold numRHSArguments entries once init has run; before, they are empty.
    const size_t n = std::min<size_t>(numRHSArguments, isVector.size());
    qxArray* cell = qxCreateCellMatrix_730(1, n);
    for (size_t i = 0; i < n; ++i) {
        std::string text = isConst[i] ? "in" : isVector[i] ? "inout" : "in";
        text += " ";
        if (isComplex[i] != 0) {
            text += "complex ";
        }
        text += qxArrayClassIDName(static_cast<qxClassID>(argumentClass[i]));
        text += isVector[i] ? " vector" : " scalar";
        qxSetCell_730(cell, i, qxCreateString(text.c_str()));
    }
    return cell;
}

bool Kernel::isValid() const
{
    return device.isDeviceValid();
}

std::string joinWithCommas(std::vector<int> values)
{
    std::string text;
    for (int v : values) {
        text += std::to_string(v) + ",";
    }
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

void throwInvalidThreadBlockSize(uint32_t limit, std::vector<int> maxBlock)
{
    qxErrMsgIdAndTxt("zephyrix:gpu:InvalidThreadBlockSize",
                     "Invalid size input to kernel ThreadBlockSize. You must provide a vector of up to 3 "
                     "positive integers whose product is <= %d. The maximum value in each dimension "
                     "is: [%s].",
                     static_cast<int>(limit), joinWithCommas(std::move(maxBlock)).c_str());
}

void throwInvalidGridSize(std::vector<int> maxGrid)
{
    qxErrMsgIdAndTxt("zephyrix:gpu:InvalidGridSize",
                     "Invalid size input to kernel GridSize. You must provide a vector of up to 2 positive "
                     "integers. The maximum value in each dimension is: [%s]",
                     joinWithCommas(std::move(maxGrid)).c_str());
}

}  // namespace Corvantis::GPU
