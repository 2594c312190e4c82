// One complex-to-complex transform set up for FFTW: a batch of equal transforms laid out one
// after another, computed in place on memory handed to execute.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cufft.h"

namespace cudaemu::fft {

class TransformPlan {
public:
    virtual ~TransformPlan() = default;

    cufftType type() const { return type_; }
    // Bytes of the whole batch.
    std::uint64_t bytes() const { return bytes_; }

    // Transforms the batch at data in place; sign -1 forward, +1 inverse, unnormalised. False
    // when FFTW could not plan for data's alignment.
    virtual bool execute(void* data, int sign) = 0;

    // Makes the FFTW plans for sizes (row-major, the last varies fastest) and batch, or returns
    // the status that refuses them. The sizes are positive and the bytes fit the caller's
    // limit already.
    static cufftResult create(cufftType type, const std::vector<int>& sizes, int batch,
                              std::uint64_t bytes, std::unique_ptr<TransformPlan>& plan);

protected:
    TransformPlan(cufftType type, std::uint64_t bytes) : type_(type), bytes_(bytes) {}

private:
    cufftType type_;
    std::uint64_t bytes_;
};

}  // namespace cudaemu::fft
