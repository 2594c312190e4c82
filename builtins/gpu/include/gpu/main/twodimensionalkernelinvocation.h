// Kernels over a rows x cols matrix: 16 x 16 blocks, the grid's x running over rows and its y
// over columns; rows and cols appended as the last two parameters.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "gpu/main/cudevice.h"
#include "gpu/main/kernelcall.h"
#include "gpu/main/kernelidentifier.h"

namespace Corvantis::GPU {

constexpr int twoDimensionalBlockSide = 16;

// ceil(n / 16), n taken as a signed 32-bit value (so sizes of 2^31 and more give a negative
// side, which no device accepts).
int twoDimensionalGridSide(uint32_t n);

class TwoDimensionalKernelInvocation {
public:
    // Makes the call, then refuses a grid beyond the device's limits with
    // zephyrix:gpu:BadGridSize.
    TwoDimensionalKernelInvocation(const Registry::KernelIdentifier& id, uint32_t rows,
                                   uint32_t cols, boost::shared_ptr<CuDev> device);

    void addPointer(uint32_t address);
    void addScalar(int value);
    // Appends rows and cols and launches; 1000 without a launch for an empty matrix.
    int run();

    int getGridX() const { return gridX; }
    int getGridY() const { return gridY; }

private:
    uint32_t rows;
    uint32_t cols;
    KernelCall call;
    int blockX = twoDimensionalBlockSide;
    int blockY = twoDimensionalBlockSide;
    int gridX = 0;
    int gridY = 0;
};

}  // namespace Corvantis::GPU
