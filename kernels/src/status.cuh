// The status word of an image: the launcher writes 1000 before a launch and reads it afterwards;
// a kernel writes a status code only when it meets the condition that the code names.
#pragma once

__device__ int __KVR_PTX_ERROR_CODE;

namespace qxk {

// A NaN was converted to logical.
constexpr int kStatusLogicalNaN = 1015;

__device__ inline void reportStatus(int code) {
    __KVR_PTX_ERROR_CODE = code;
}

}  // namespace qxk
