// Allocation accounting, release and real data transfers of device arrays.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "gpu/main/cudevice.h"
#include "qx.h"

namespace Corvantis::GPU {

// Bytes held by the device arrays of this process.
uint64_t allocatedDeviceBytes();
// Adds a new allocation to the count and returns the new total.
uint64_t countAllocation(uint64_t bytes);

// Releases one array allocation; the driver is called only while the device is valid.
void freeDeviceMemory(unsigned int address, uint64_t bytes, bool deviceValid);

// Uploads the host array's data to dst (bytes of device memory).
void copyHostToDevice(unsigned int dst, const qxArray* host, uint64_t elementSize, uint64_t bytes,
                      boost::shared_ptr<CuDev> device);
// Downloads bytes from src into the host array's data.
void copyDeviceToHost(unsigned int src, qxArray* host, uint64_t elementSize, uint64_t bytes,
                      boost::shared_ptr<CuDev> device);

}  // namespace Corvantis::GPU
