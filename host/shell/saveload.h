// The shell's save file format (described in README.md here).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "value.h"

namespace qxsh {

using SavedVariables = std::vector<std::pair<std::string, Value>>;

// The bytes of a save file holding the variables, in order. Raises for what cannot be saved.
std::string encodeSaveFile(const SavedVariables& vars);
// The variables of a save file's bytes; file names the file in error messages. Every read is
// checked: damaged or truncated data raise a host error, and nothing is returned then.
SavedVariables decodeSaveFile(const std::string& data, const std::string& file);
// The CRC-32 (IEEE) that ends a save file.
uint32_t saveFileChecksum(const uint8_t* p, size_t n);

}  // namespace qxsh
