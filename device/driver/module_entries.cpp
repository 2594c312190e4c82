// Modules, functions, kernel parameters and launches.
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "entry.h"
#include "jit_options.h"
#include "loaded_module.h"

using cudaemu::Context;
using cudaemu::ContextObject;
using cudaemu::driver::Function;
using cudaemu::driver::JitOptions;
using cudaemu::driver::kParameterBufferBytes;
using cudaemu::driver::LoadedModule;

namespace {

LoadedModule* moduleOf(Context* ctx, CUmodule hmod)
{
    if (hmod == nullptr || !ctx->hasObject(hmod))
        return nullptr;
    return dynamic_cast<LoadedModule*>(static_cast<ContextObject*>(static_cast<void*>(hmod)));
}

CUmodule handleOf(LoadedModule* m)
{
    return static_cast<CUmodule>(static_cast<void*>(static_cast<ContextObject*>(m)));
}

// The function behind a handle, checked to belong to the current context.
CUresult functionOf(Context* ctx, CUfunction hfunc, Function*& f)
{
    f = LoadedModule::findFunction(hfunc);
    if (f == nullptr)
        return CUDA_ERROR_INVALID_HANDLE;
    if (&f->module->context() != ctx)
        return CUDA_ERROR_INVALID_CONTEXT;
    return CUDA_SUCCESS;
}

CUresult loadModule(Context* ctx, CUmodule* module, const void* image, const JitOptions& options)
{
    if (module == nullptr || image == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    auto start = std::chrono::steady_clock::now();
    auto result = LoadedModule::load(*ctx, static_cast<const char*>(image));
    std::chrono::duration<float, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    options.writeBack(result.infoLog, result.errorLog, elapsed.count());
    if (result.status == CUDA_SUCCESS)
        *module = handleOf(result.module);
    return result.status;
}

CUresult setParameter(Context* ctx, CUfunction hfunc, int offset, const void* data, unsigned int bytes)
{
    Function* f = nullptr;
    if (CUresult r = functionOf(ctx, hfunc, f))
        return r;
    if (offset < 0 || uint64_t(offset) + bytes > kParameterBufferBytes || (data == nullptr && bytes > 0))
        return CUDA_ERROR_INVALID_VALUE;
    std::memcpy(f->params.data() + offset, data, bytes);
    return CUDA_SUCCESS;
}

CUresult launchGrid(Context* ctx, CUfunction hfunc, int width, int height)
{
    Function* f = nullptr;
    if (CUresult r = functionOf(ctx, hfunc, f))
        return r;
    return f->module->launch(*f, width, height);
}

}  // namespace

extern "C" {

CUresult cuModuleLoadDataEx(CUmodule* module, const void* image, unsigned int numOptions, CUjit_option* options,
                            void** optionValues)
{
    CUDAEMU_ENTER_CONTEXT();
    JitOptions jit;
    if (CUresult r = jit.parse(numOptions, options, optionValues))
        return r;
    return loadModule(ctx, module, image, jit);
}

CUresult cuModuleLoadData(CUmodule* module, const void* image)
{
    CUDAEMU_ENTER_CONTEXT();
    return loadModule(ctx, module, image, JitOptions());
}

CUresult cuModuleLoad(CUmodule* module, const char* fname)
{
    CUDAEMU_ENTER_CONTEXT();
    if (module == nullptr || fname == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    std::ifstream in(fname, std::ios::binary);
    if (!in)
        return CUDA_ERROR_FILE_NOT_FOUND;
    std::ostringstream text;
    text << in.rdbuf();
    return loadModule(ctx, module, text.str().c_str(), JitOptions());
}

CUresult cuModuleUnload(CUmodule hmod)
{
    CUDAEMU_ENTER_CONTEXT();
    if (moduleOf(ctx, hmod) == nullptr)
        return CUDA_ERROR_INVALID_HANDLE;
    ctx->destroyObject(hmod);
    return CUDA_SUCCESS;
}

CUresult cuModuleGetFunction(CUfunction* hfunc, CUmodule hmod, const char* name)
{
    CUDAEMU_ENTER_CONTEXT();
    if (hfunc == nullptr || name == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    LoadedModule* m = moduleOf(ctx, hmod);
    if (m == nullptr)
        return CUDA_ERROR_INVALID_HANDLE;
    Function* f = m->function(name);
    if (f == nullptr)
        return CUDA_ERROR_NOT_FOUND;
    *hfunc = reinterpret_cast<CUfunction>(f);
    return CUDA_SUCCESS;
}

CUresult cuModuleGetGlobal(CUdeviceptr* dptr, unsigned int* bytes, CUmodule hmod, const char* name)
{
    CUDAEMU_ENTER_CONTEXT();
    if (name == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    LoadedModule* m = moduleOf(ctx, hmod);
    if (m == nullptr)
        return CUDA_ERROR_INVALID_HANDLE;
    uint64_t address = 0, size = 0;
    if (!m->global(name, address, size))
        return CUDA_ERROR_NOT_FOUND;
    if (dptr != nullptr)
        *dptr = static_cast<CUdeviceptr>(address);
    if (bytes != nullptr)
        *bytes = static_cast<unsigned int>(size);
    return CUDA_SUCCESS;
}

CUresult cuFuncGetAttribute(int* pi, CUfunction_attribute attrib, CUfunction hfunc)
{
    CUDAEMU_ENTER_CONTEXT();
    Function* f = nullptr;
    if (CUresult r = functionOf(ctx, hfunc, f))
        return r;
    if (pi == nullptr)
        return CUDA_ERROR_INVALID_VALUE;
    return f->module->attribute(*f, attrib, *pi) ? CUDA_SUCCESS : CUDA_ERROR_INVALID_VALUE;
}

CUresult cuFuncSetBlockShape(CUfunction hfunc, int x, int y, int z)
{
    CUDAEMU_ENTER_CONTEXT();
    Function* f = nullptr;
    if (CUresult r = functionOf(ctx, hfunc, f))
        return r;
    if (x < 1 || y < 1 || z < 1)
        return CUDA_ERROR_INVALID_VALUE;
    f->block = {x, y, z};
    return CUDA_SUCCESS;
}

CUresult cuFuncSetSharedSize(CUfunction hfunc, unsigned int bytes)
{
    CUDAEMU_ENTER_CONTEXT();
    Function* f = nullptr;
    if (CUresult r = functionOf(ctx, hfunc, f))
        return r;
    f->dynamicSharedBytes = bytes;
    return CUDA_SUCCESS;
}

CUresult cuFuncSetCacheConfig(CUfunction hfunc, CUfunc_cache config)
{
    CUDAEMU_ENTER_CONTEXT();
    Function* f = nullptr;
    if (CUresult r = functionOf(ctx, hfunc, f))
        return r;
    // The emulated device has no cache to configure; only the value is checked.
    if (config != CU_FUNC_CACHE_PREFER_NONE && config != CU_FUNC_CACHE_PREFER_SHARED &&
        config != CU_FUNC_CACHE_PREFER_L1)
        return CUDA_ERROR_INVALID_VALUE;
    return CUDA_SUCCESS;
}

CUresult cuParamSetSize(CUfunction hfunc, unsigned int numbytes)
{
    CUDAEMU_ENTER_CONTEXT();
    Function* f = nullptr;
    if (CUresult r = functionOf(ctx, hfunc, f))
        return r;
    if (numbytes > kParameterBufferBytes)
        return CUDA_ERROR_INVALID_VALUE;
    f->paramSize = numbytes;
    return CUDA_SUCCESS;
}

CUresult cuParamSeti(CUfunction hfunc, int offset, unsigned int value)
{
    CUDAEMU_ENTER_CONTEXT();
    return setParameter(ctx, hfunc, offset, &value, sizeof value);
}

CUresult cuParamSetf(CUfunction hfunc, int offset, float value)
{
    CUDAEMU_ENTER_CONTEXT();
    return setParameter(ctx, hfunc, offset, &value, sizeof value);
}

CUresult cuParamSetv(CUfunction hfunc, int offset, void* ptr, unsigned int numbytes)
{
    CUDAEMU_ENTER_CONTEXT();
    return setParameter(ctx, hfunc, offset, ptr, numbytes);
}

CUresult cuLaunch(CUfunction f)
{
    CUDAEMU_ENTER_CONTEXT();
    return launchGrid(ctx, f, 1, 1);
}

CUresult cuLaunchGrid(CUfunction f, int grid_width, int grid_height)
{
    CUDAEMU_ENTER_CONTEXT();
    return launchGrid(ctx, f, grid_width, grid_height);
}

}  // extern "C"
