// The just-in-time compiler options of cuModuleLoadDataEx: log buffers whose used sizes are
// written back, the wall-time output, and options that are accepted without effect.
#pragma once

#include <cstddef>
#include <string>

#include "cuda_driver_api.h"

namespace cudaemu::driver {

class JitOptions {
public:
    // Reads the options; CUDA_ERROR_INVALID_VALUE for an unknown option or missing arrays.
    CUresult parse(unsigned int count, const CUjit_option* options, void** values);

    // Writes both logs into their buffers, truncated to the buffer sizes and NUL-terminated,
    // and the used byte counts (terminating zero included, 0 for an empty log) into the size
    // slots; writes the wall time when it was asked for.
    void writeBack(const std::string& infoLog, const std::string& errorLog, float wallMilliseconds) const;

private:
    struct Log {
        char* buffer = nullptr;
        size_t capacity = 0;
        void** sizeSlot = nullptr;
    };
    static void writeLog(const Log& log, const std::string& text);

    Log info_;
    Log error_;
    void** wallTimeSlot_ = nullptr;
};

}  // namespace cudaemu::driver
