// The module-cache hash of a text.
#include "gpu/main/stringhash.h"

#include <cstdint>

namespace Corvantis::GPU {

size_t stringHash(const std::string& text)
{
    uint64_t seed = 0;
    for (const char c : text) {
        const uint64_t b = static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
        seed ^= b + 0x9e3779b9u + (seed << 6) + (seed >> 2);
    }
    return static_cast<size_t>(seed);
}

}  // namespace Corvantis::GPU
