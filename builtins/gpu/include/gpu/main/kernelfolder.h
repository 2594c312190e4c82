// The kernel folder under the host's installation root, and reading its text files.
#pragma once

#include <string>

namespace Corvantis::GPU {

// Appends text to path: a "/" goes between them when path is not empty, text does not begin
// with "/" or "\" and path does not end with "/" or ":"; every "\" of text becomes "/".
std::string appendToPath(const std::string& path, const std::string& text);

// root / "toolbox/brixtone/gpu/ptx" / arch, appended as above.
std::string kernelFolderFor(const std::string& root, const std::string& arch);

// The kernel folder of the host's installation, computed on first use and kept.
std::string kernelFolder();

// The file's lines, each followed by "\n" (the read that meets the end of the file adds one
// more). Raises zephyrix:gpu:FileNotFound or zephyrix:gpu:FileReadError.
std::string readTextFile(const std::string& path);

}  // namespace Corvantis::GPU
