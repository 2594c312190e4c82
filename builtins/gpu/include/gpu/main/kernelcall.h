// One kernel launch: the kernel function, its module (kept loaded for the call) and the
// parameter block built up parameter by parameter.
#pragma once

#include <cstdint>
#include <type_traits>

#include <boost/shared_ptr.hpp>

#include "cuda_driver_api.h"
#include "gpu/main/cudevice.h"
#include "gpu/main/devconnected.h"
#include "gpu/main/kernelidentifier.h"

namespace Corvantis::GPU {

class DevPtr;
class Module;

// x rounded up to a multiple of a (a power of two).
constexpr uint64_t alignUp(uint64_t x, uint64_t a)
{
    return (x + a - 1) & ~(a - 1);
}

class KernelCall {
public:
    // A built-in kernel: the registry lookup and, on first use on the device, the compilation
    // of its image happen here.
    KernelCall(boost::shared_ptr<CuDev> device, const Registry::KernelIdentifier& id);
    // A function already looked up in module.
    KernelCall(boost::shared_ptr<CuDev> device, CUfunction function,
               boost::shared_ptr<Module> module);

    // A device pointer: an 8-byte slot, aligned 8, holding the address zero-extended.
    void addPointer(uint32_t address);
    // The array's address; zephyrix:gpu:NullPointer for an array without elements.
    void addDevPtr(const boost::shared_ptr<DevPtr>& array);
    // size bytes from data at the next multiple of alignment (a power of two).
    void addScalar(const void* data, uint64_t size, uint64_t alignment);
    // An arithmetic value, aligned to its own size.
    template <typename T>
    void addScalarValue(T value)
    {
        static_assert(std::is_arithmetic_v<T>, "scalar parameters are arithmetic values");
        addScalar(&value, sizeof value, sizeof value);
    }

    // Checks the launch shape against the device's limits, launches synchronously with the
    // status protocol around the launch and returns the status (1000 for success).
    int launch(uint64_t gridX, uint64_t gridY, uint64_t blockX, uint64_t blockY, uint64_t blockZ,
               uint64_t sharedBytes);

    // Offset of the next parameter; at launch, the size of the parameter block.
    uint64_t getParamOffset() const { return paramOffset; }

private:
    DevConnected deviceLink;
    CUfunction function = nullptr;
    boost::shared_ptr<Module> module;
    uint64_t paramOffset = 0;
};

}  // namespace Corvantis::GPU
