// The .version and .target directives at the head of a PTX text.
#pragma once

#include <string>
#include <string_view>

namespace cudaemu::driver {

struct PtxHeader {
    int versionMajor = 0;  // 0 when the text has no .version
    int versionMinor = 0;
    int targetSm = 0;      // from .target sm_NN; 0 when absent
    std::string target;    // the target as written, e.g. "sm_75"
    int targetLine = 0;    // 1-based line of the .target directive
};

PtxHeader scanPtxHeader(std::string_view text);

}  // namespace cudaemu::driver
