// A PTX module loaded into a context: the compiled program, its module variables placed in
// device memory, and one function object per entry with its parameter buffer and launch shape.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context.h"
#include "cuda_driver_api.h"
#include "ptx/engine.h"

namespace cudaemu::driver {

class LoadedModule;

// Bytes of the parameter buffer of one function.
constexpr uint32_t kParameterBufferBytes = 4096;

struct Function {
    LoadedModule* module = nullptr;
    const ptx::EntryInfo* entry = nullptr;
    std::array<uint8_t, kParameterBufferBytes> params{};
    uint32_t paramSize = 0;
    std::array<int, 3> block = {0, 0, 0};  // unset until cuFuncSetBlockShape
    uint32_t dynamicSharedBytes = 0;
};

struct LoadResult {
    CUresult status = CUDA_SUCCESS;
    std::string infoLog;
    std::string errorLog;
    LoadedModule* module = nullptr;  // owned by the context
};

class LoadedModule : public ContextObject {
public:
    // Compiles text for the context's device, places the module variables and adds the module
    // to the context.
    static LoadResult load(Context& context, std::string_view text);
    ~LoadedModule() override;

    Context& context() const { return context_; }
    Function* function(std::string_view name);
    // The device address and size of a module variable; false when there is none of that name.
    bool global(std::string_view name, uint64_t& address, uint64_t& size) const;
    // Attribute values of cuFuncGetAttribute; false for an unknown attribute.
    bool attribute(const Function& f, CUfunction_attribute attribute, int& value) const;

    // Checks the launch shape against the device and the entry, then runs the grid. A fault of
    // the kernel itself is recorded in the context for the next synchronizing call.
    CUresult launch(Function& f, int gridWidth, int gridHeight);

    // The live function behind a handle, or nullptr.
    static Function* findFunction(const void* handle);

private:
    LoadedModule(Context& context, std::unique_ptr<ptx::Module> program, int ptxVersion);

    Context& context_;
    std::unique_ptr<ptx::Module> program_;
    int ptxVersion_;
    std::vector<uint64_t> variableAddresses_;
    std::vector<std::unique_ptr<Function>> functions_;
};

}  // namespace cudaemu::driver
