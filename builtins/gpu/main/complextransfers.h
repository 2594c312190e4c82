// Transfers of complex data between the host's separate real and imaginary planes and the
// device's interleaved layout, the run of the kernel that interleaves two parts, and the status
// check of the fixed element-wise kernels.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "gpu/main/cudevice.h"
#include "qx.h"

namespace Corvantis::GPU {

// A scoped device buffer for the length of one transfer; not a device array (no handle, no
// free-memory test, not counted).
class TempDevBuf {
public:
    explicit TempDevBuf(uint64_t bytes);
    // Frees the buffer; never raises.
    ~TempDevBuf();
    TempDevBuf(const TempDevBuf&) = delete;
    TempDevBuf& operator=(const TempDevBuf&) = delete;

    // Copies the whole buffer from or to host memory.
    void copyFromHost(const void* src);
    void copyToHost(void* dst);

    unsigned int address = 0;
    uint64_t bytes = 0;
};

// Interleaves the host array's planes into dst.
void uploadComplex(unsigned int dst, const qxArray* host, uint64_t elementSize,
                   boost::shared_ptr<CuDev> device);
// Splits the interleaved data at src into the host array's planes, which are written whatever
// the split's status; returns that status (1000 for success) unchecked.
int downloadComplex(unsigned int src, qxArray* host, uint64_t elementSize,
                    boost::shared_ptr<CuDev> device);

// Writes numel interleaved complex elements of class classId to out from a real and an
// imaginary part; a part flagged as scalar gives its element 0 to every element.
void combineRealImag(unsigned int re, bool reIsScalar, unsigned int im, bool imIsScalar,
                     qxClassID classId, uint64_t numel, unsigned int out,
                     boost::shared_ptr<CuDev> device);

// Nothing for status 1000; otherwise "zephyrix:gpu:kernel:UnexpectedError" naming operation
// and the status's message.
void checkKernelStatus(const int& status, const char* operation);

}  // namespace Corvantis::GPU
