// The per-device cache of loaded PTX modules: user PTX by the hash of its text, built-in kernels
// by kernel identifier (kept loaded until the cache is cleared).
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "cuda_driver_api.h"
#include "gpu/main/cudevice.h"
#include "gpu/main/devconnected.h"
#include "gpu/main/gpuexport.h"
#include "gpu/main/kernelidentifier.h"

namespace Corvantis::GPU {

class Module;

class GPU_EXPORT ModuleStore {
public:
    // An empty cache of the device; raises zephyrix:gpu:NoDevice for an unusable device.
    explicit ModuleStore(boost::shared_ptr<CuDev> device);

    // The module of a user's PTX text: the live one compiled from the same text, else a new one.
    boost::shared_ptr<Module> loadModulePtrFromImage(const std::string& image);
    // The module of a built-in kernel, compiled once per image file.
    boost::shared_ptr<Module> getAndCacheModule(const Registry::KernelIdentifier& id);
    // The entry point of a built-in kernel.
    CUfunction getFcnAndCacheRegisteredModule(const Registry::KernelIdentifier& id);

    void clearAll();
    void debug() const;

private:
    boost::shared_ptr<Module> loadModulePtrFromImage(const std::string& image, size_t hash);
    boost::shared_ptr<Module> getModule(int handle);
    // Forgets a handle; the unload callback of its module.
    void clearModule(int handle);

    DevConnected deviceLink;
    std::map<int, boost::weak_ptr<Module>> modulesByHandle;
    std::map<size_t, int> handleByHash;
    std::map<std::string, boost::shared_ptr<Module>> modulesByIdentifier;
    int nextHandle = 0;
};

}  // namespace Corvantis::GPU
