// Feeds arbitrary bytes to the compiler: it must return a module or an error log, never crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ptx/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string err, info;
    auto m = ptx::Module::compile(std::string_view(reinterpret_cast<const char*>(data), size), 90, err, info);
    if (!m && err.empty()) __builtin_trap();
    return 0;
}
