// A user's PTX kernel loaded on one device: the description of its inputs and the launch shape
// every call uses. The instance data of a zephyrix.gpu.CUDAKernel object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "gpu/main/cudevice.h"
#include "gpu/main/devconnected.h"
#include "qx.h"

namespace Corvantis::GPU {

class Module;

// How a pointer input given as a host array is passed.
struct ArgumentDirection {
    static constexpr uint32_t In = 1;     // copied to the device, not returned
    static constexpr uint32_t InOut = 2;  // copied to the device and returned
    static constexpr uint32_t Out = 3;    // allocated without copying and returned
};

class Kernel {
public:
    // A kernel on device with default launch shape and no description yet; raises the device
    // link's errors for a device that cannot be used.
    explicit Kernel(boost::shared_ptr<CuDev> device);
    virtual ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    // Compiles (or shares) the module of ptxText on the kernel's device and fills the
    // description of the n inputs.
    void init(const std::string& ptxText, std::string entry, uint32_t maxOutputs, uint32_t n,
              std::vector<bool> isVector, std::vector<bool> isConst, std::vector<uint32_t> directions,
              std::vector<std::string> classNames, std::vector<bool> isComplex);
    // The entry function's own limit on threads per block.
    static uint32_t calcThreadsPerBlock(boost::shared_ptr<Module> module, const std::string& entry);

    // Launches once on the current device with the kernel's shape; fills up to nOut outputs
    // (new or shared GPUArray objects) in input order.
    void call(uint32_t nOut, qxArray** outputs, uint32_t nIn, const qxArray** inputs);

    // Property accessors. The array getters return new arrays owned by the caller.
    qxArray* getThreadBlockSize() const;
    void setThreadBlockSize(const qxArray* value);
    double getMaxThreadsPerBlock() const;
    qxArray* getGridSize() const;
    void setGridSize(const qxArray* value);
    double getSharedMemorySize() const;
    void setSharedMemorySize(double value);
    const char* getEntryPoint() const;
    double getMaxNumLHSArguments() const;
    double getNumRHSArguments() const;
    qxArray* getArgumentTypes() const;
    // The kernel's device still exists and is valid; never raises.
    bool isValid() const;

private:
    DevConnected device;
    std::string entryPoint;
    uint32_t threadBlockSize[3] = {1, 1, 1};
    uint32_t maxThreadsPerBlock = 0;
    uint32_t gridSize[2] = {1, 1};
    uint32_t sharedMemorySize = 0;
    uint32_t maxNumLHSArguments = 0;
    uint32_t numRHSArguments = 0;
    std::vector<bool> isVector;
    std::vector<bool> isConst;
    std::vector<uint32_t> argumentDirection;
    std::vector<uint32_t> argumentClass;
    std::vector<uint32_t> isComplex;
    boost::shared_ptr<Module> module;
};

// The values in decimal joined by commas, no blanks ("1024,1024,64").
std::string joinWithCommas(std::vector<int> values);
[[noreturn]] void throwInvalidThreadBlockSize(uint32_t limit, std::vector<int> maxBlock);
[[noreturn]] void throwInvalidGridSize(std::vector<int> maxGrid);

}  // namespace Corvantis::GPU
