// The per-device module cache.
#include "gpu/main/modulestore.h"

#include <iostream>

#include <boost/bind/bind.hpp>

#include "gpu/main/kernelregistry.h"
#include "gpu/main/module.h"
#include "gpu/main/stringhash.h"
#include "qx.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU {

ModuleStore::ModuleStore(boost::shared_ptr<CuDev> device) : deviceLink(device) {}

boost::shared_ptr<Module> ModuleStore::loadModulePtrFromImage(const std::string& image)
{
    return loadModulePtrFromImage(image, stringHash(image));
}

boost::shared_ptr<Module> ModuleStore::loadModulePtrFromImage(const std::string& image,
                                                              size_t hash)
{
    const auto known = handleByHash.find(hash);
    if (known != handleByHash.end() && !modulesByHandle[known->second].expired()) {
        // The trace shows the low 32 bits of the hash.
        GPU_TRACE("Already got module for hash 0x%x\n", static_cast<unsigned int>(hash));
        return getModule(known->second);
    }
    const int handle = nextHandle++;
    boost::function<void()> onUnload = boost::bind(&ModuleStore::clearModule, this, handle);
    boost::shared_ptr<Module> module(
        new Module(image.c_str(), deviceLink.getDevice(), std::move(onUnload)));
    modulesByHandle[handle] = module;
    handleByHash[hash] = handle;
    return module;
}

boost::shared_ptr<Module> ModuleStore::getAndCacheModule(const Registry::KernelIdentifier& id)
{
    const boost::shared_ptr<Registry::KernelImage> image =
        KernelRegistry::instance().getKernelImage(id);
    const auto cached = modulesByIdentifier.find(id.text());
    if (cached != modulesByIdentifier.end()) {
        return cached->second;
    }
    boost::shared_ptr<Module> module =
        loadModulePtrFromImage(image->getText().c_str(), image->getHash());
    modulesByIdentifier[id.text()] = module;
    return module;
}

CUfunction ModuleStore::getFcnAndCacheRegisteredModule(const Registry::KernelIdentifier& id)
{
    const boost::shared_ptr<Module> module = getAndCacheModule(id);
    const std::string entry = KernelRegistry::instance().getKernelImage(id)->getEntryName();
    return module->getFunction(entry);
}

boost::shared_ptr<Module> ModuleStore::getModule(int handle)
{
    const auto found = modulesByHandle.find(handle);
    if (found == modulesByHandle.end()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:NoModule", "No module with that handle");
    }
    boost::shared_ptr<Module> module = found->second.lock();
    if (!module) {
        qxErrMsgIdAndTxt("zephyrix:gpu:NoModule", "Module with that handle has expired");
    }
    return module;
}

void ModuleStore::clearModule(int handle)
{
    const auto found = modulesByHandle.find(handle);
    if (found == modulesByHandle.end()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:NoModule", "No module with that handle");
    }
    for (auto it = handleByHash.begin(); it != handleByHash.end();) {
        if (it->second == handle) {
            GPU_TRACE("Erasing an entry\n");
            it = handleByHash.erase(it);
        } else {
            ++it;
        }
    }
    modulesByHandle.erase(found);
}

void ModuleStore::clearAll()
{
    modulesByHandle.clear();
    handleByHash.clear();
    // Modules released here find no handle; their destructors drop that error.
    modulesByIdentifier.clear();
}

void ModuleStore::debug() const
{
    std::cout << "Modules: \n";
    for (const auto& entry : modulesByHandle) {
        std::cout << " Handle: " << entry.first << "\n";
        const boost::shared_ptr<Module> module = entry.second.lock();
        if (module) {
            module->debug();
        } else {
            std::cout << "  <expired>\n";
        }
    }
}

}  // namespace Corvantis::GPU
