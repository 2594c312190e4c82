// One PTX image compiled into a CUDA module on one device, with its function cache and its
// optional 4-byte status global.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "cuda_driver_api.h"
#include "gpu/main/cudevice.h"
#include "gpu/main/devconnected.h"

namespace Corvantis::GPU {

// Name of the status global that kernels may define.
extern const char* const statusGlobalName;
// Capacity of each JIT log buffer.
constexpr size_t jitLogCapacity = 65536;

class Module {
public:
    // Compiles image on the device; raises zephyrix:gpu:NoDevice for an unusable device and
    // zephyrix:gpu:CompilationError with the JIT logs for a failed load. onUnload is called
    // after the module is unloaded while its device is still valid.
    Module(const char* image, boost::shared_ptr<CuDev> device, boost::function<void()> onUnload);
    virtual ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The entry point, from the cache or the driver (zephyrix:gpu:CUDAError when absent).
    CUfunction getFunction(const std::string& name);
    // Writes 1000 into the status global, when the image has one.
    void clearErrorFlag();
    // The status global's value, or 1000 when the image has none.
    int checkErrorFlag();
    void debug() const;

private:
    DevConnected deviceLink;
    CUmodule cuModule = nullptr;
    std::map<std::string, CUfunction> functions;
    bool hasErrorFlag = false;
    uint32_t errorFlagAddress = 0;
    boost::function<void()> onUnload;
};

// A JIT log from its buffer and the byte count the driver wrote back (the terminating zero
// included): empty for 0, else the first used - 1 bytes, marked " ... <truncated>" when the
// buffer was filled.
std::string jitLogText(const char* buffer, size_t capacity, size_t used);

}  // namespace Corvantis::GPU
