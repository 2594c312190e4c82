// The hash of a text that keys the module cache.
#pragma once

#include <cstddef>
#include <string>

namespace Corvantis::GPU {

// Combines the bytes of the text, each taken as a signed char, into a seed starting at 0:
// seed ^= b + 0x9e3779b9 + (seed << 6) + (seed >> 2). The empty text hashes to 0.
size_t stringHash(const std::string& text);

}  // namespace Corvantis::GPU
