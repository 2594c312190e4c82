// Transfers of complex data between the host's separate real and imaginary planes and the
// device's interleaved layout.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "gpu/main/cudevice.h"
#include "qx.h"

namespace Corvantis::GPU {

// Interleaves the host array's planes into dst.
void uploadComplex(unsigned int dst, const qxArray* host, uint64_t elementSize,
                   boost::shared_ptr<CuDev> device);
// Splits the interleaved data at src into the host array's planes; returns the kernel status.
int downloadComplex(unsigned int src, qxArray* host, uint64_t elementSize,
                    boost::shared_ptr<CuDev> device);

}  // namespace Corvantis::GPU
