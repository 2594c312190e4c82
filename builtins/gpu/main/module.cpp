// Loading PTX modules, their functions and status global, and unloading them.
#include "gpu/main/module.h"

#include <iostream>

#include "hostutil.h"
#include "qx.h"
#include "util/cudaerrors.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU {

const char* const statusGlobalName = "__KVR_PTX_ERROR_CODE";

namespace {

const char* const noLogText = "<No information>";
// The name that messages give to a compiled image.
const char* const imageName = "<image>";

// The JIT logs and options, shared by every load; each load resets them first.
char infoLogBuffer[jitLogCapacity];
char errorLogBuffer[jitLogCapacity];
CUjit_option jitOptionKeys[4] = {CU_JIT_INFO_LOG_BUFFER_SIZE_BYTES, CU_JIT_INFO_LOG_BUFFER,
                                 CU_JIT_ERROR_LOG_BUFFER_SIZE_BYTES, CU_JIT_ERROR_LOG_BUFFER};
void* jitOptionValues[4];

void* sizeSlotValue(size_t bytes)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(bytes));
}

void resetJitLogs()
{
    utStrncpy(infoLogBuffer, noLogText, jitLogCapacity);
    utStrncpy(errorLogBuffer, noLogText, jitLogCapacity);
    jitOptionValues[0] = sizeSlotValue(jitLogCapacity);
    jitOptionValues[1] = infoLogBuffer;
    jitOptionValues[2] = sizeSlotValue(jitLogCapacity);
    jitOptionValues[3] = errorLogBuffer;
}

std::string infoLogText()
{
    return jitLogText(infoLogBuffer, jitLogCapacity,
                      reinterpret_cast<uintptr_t>(jitOptionValues[0]));
}

std::string errorLogText()
{
    return jitLogText(errorLogBuffer, jitLogCapacity,
                      reinterpret_cast<uintptr_t>(jitOptionValues[2]));
}

void checkCompileResult(CUresult result, const std::string& name)
{
    if (result == CUDA_SUCCESS) {
        return;
    }
    const std::string info = infoLogText();
    const std::string error = errorLogText();
    qxErrMsgIdAndTxt("zephyrix:gpu:CompilationError",
                     "An error occurred during PTX compilation of %s.\nThe information log "
                     "was:\n%s\nThe error log was:\n%s\nThe CUDA error code was: %s.",
                     name.c_str(), info.c_str(), error.c_str(), cuResultName(result).c_str());
}

// True when the module defines the 4-byte status global; its address goes to *address.
bool findErrorFlag(CUmodule module, uint32_t* address)
{
    GPU_TRACE("Checking it module contains a .global named %s\n", statusGlobalName);
    CUdeviceptr globalAddress = 0;
    unsigned int bytes = 0;
    const CUresult result = cuModuleGetGlobal(&globalAddress, &bytes, module, statusGlobalName);
    if (result == CUDA_ERROR_NOT_FOUND) {
        return false;
    }
    checkCuResult(result, "zephyrix:gpu:ErrorFlag", "finding the global error flag");
    if (bytes != 4) {
        return false;
    }
    GPU_TRACE("Found a .global named %s with length %d\n", statusGlobalName,
              static_cast<int>(bytes));
    *address = globalAddress;
    return true;
}

}  // namespace

std::string jitLogText(const char* buffer, size_t capacity, size_t used)
{
    if (used == 0) {
        return std::string();
    }
    // A count beyond the buffer is taken as a full buffer.
    const size_t bytes = used < capacity ? used : capacity;
    std::string text(buffer, bytes - 1);
    if (bytes == capacity) {
        text += " ... <truncated>";
    }
    return text;
}

Module::Module(const char* image, boost::shared_ptr<CuDev> device,
               boost::function<void()> onUnload)
    : deviceLink(device), onUnload(std::move(onUnload))
{
    GPU_TRACE("Loading module from %s\n", imageName);
    resetJitLogs();
    const CUresult result =
        cuModuleLoadDataEx(&cuModule, image, 4, jitOptionKeys, jitOptionValues);
    GPU_TRACE("INFO_LOG: \n%s\nERROR_LOG: \n%s\n", infoLogText().c_str(), errorLogText().c_str());
    checkCompileResult(result, imageName);
    try {
        hasErrorFlag = findErrorFlag(cuModule, &errorFlagAddress);
    } catch (...) {
        // No module remains: the loaded one goes back to the driver.
        cuModuleUnload(cuModule);
        throw;
    }
}

Module::~Module()
{
    functions.clear();
    const boost::shared_ptr<CuDev> device = deviceLink.lockDevice();
    if (device && device->isValid()) {
        try {
            GPU_TRACE("Unloading module\n");
            checkCuResult(cuModuleUnload(cuModule), "zephyrix:gpu:ModuleUnload",
                          "unloading a module", false);
            onUnload();
        } catch (...) {
        }
    }
}

CUfunction Module::getFunction(const std::string& name)
{
    deviceLink.getDevice();
    const auto cached = functions.find(name);
    if (cached != functions.end()) {
        GPU_TRACE("Already got function '%s'\n", name.c_str());
        return cached->second;
    }
    GPU_TRACE("Loading function '%s'\n", name.c_str());
    CUfunction function = nullptr;
    const CUresult result = cuModuleGetFunction(&function, cuModule, name.c_str());
    if (result != CUDA_SUCCESS) {
        raiseCuErrorAtLine(result, name.c_str(), -1);
    }
    functions[name] = function;
    return function;
}

void Module::clearErrorFlag()
{
    deviceLink.getDevice();
    if (!hasErrorFlag) {
        return;
    }
    GPU_TRACE("Clearing global error state\n");
    const int success = 1000;
    checkCuResult(cuMemcpyHtoD(errorFlagAddress, &success, sizeof success), "zephyrix:gpu:MemCopy",
                  "clearing the global error flag");
}

int Module::checkErrorFlag()
{
    deviceLink.getDevice();
    if (!hasErrorFlag) {
        return 1000;
    }
    GPU_TRACE("Checking global error state\n");
    int status = 0;
    checkCuResult(cuMemcpyDtoH(&status, errorFlagAddress, sizeof status), "zephyrix:gpu:MemCopy",
                  "checking the global error flag");
    return status;
}

void Module::debug() const
{
    std::cout << "  Module loaded from image\n";
    for (const auto& f : functions) {
        std::cout << "  Function: '" << f.first << "'\n";
    }
    std::cout << "  Error flag found: " << (hasErrorFlag ? 1 : 0) << "\n";
}

}  // namespace Corvantis::GPU
