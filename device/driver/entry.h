// What every driver entry point does first: take the platform lock, answer an injected failure,
// and refuse work before cuInit or without a current context.
#pragma once

#include <mutex>

#include "context.h"
#include "cuda_driver_api.h"
#include "platform.h"

namespace cudaemu::driver {

class Entry {
public:
    enum class Needs { Nothing, Init };

    Entry(const char* name, Needs needs = Needs::Init)
        : platform_(Platform::instance()), lock_(platform_.mutex())
    {
        if (int code = platform_.injectedFailure(name))
            status_ = CUresult(code);
        else if (needs == Needs::Init && !platform_.initialized())
            status_ = CUDA_ERROR_NOT_INITIALIZED;
    }

    // Non-success when the entry point must return this at once.
    CUresult status() const { return status_; }
    Platform& platform() { return platform_; }
    // The calling thread's current context, or nullptr.
    Context* context() { return platform_.currentContext(); }

private:
    Platform& platform_;
    std::lock_guard<std::recursive_mutex> lock_;
    CUresult status_ = CUDA_SUCCESS;
};

}  // namespace cudaemu::driver

// Starts an entry point: returns the injected failure or CUDA_ERROR_NOT_INITIALIZED.
#define CUDAEMU_ENTER()                                        \
    ::cudaemu::driver::Entry entry(__func__);                  \
    if (entry.status() != CUDA_SUCCESS)                        \
        return entry.status()

// As CUDAEMU_ENTER, and names the current context ctx (CUDA_ERROR_INVALID_CONTEXT without one).
#define CUDAEMU_ENTER_CONTEXT()                                \
    CUDAEMU_ENTER();                                           \
    ::cudaemu::Context* ctx = entry.context();                 \
    if (ctx == nullptr)                                        \
        return CUDA_ERROR_INVALID_CONTEXT
