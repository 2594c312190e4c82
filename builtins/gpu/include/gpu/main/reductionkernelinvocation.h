// Reduction launches with 256-thread blocks on a square grid: a segmented pass that reduces
// consecutive segments of an array, and a strided reduction along a dimension other than the
// first.
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "gpu/main/cudevice.h"
#include "gpu/main/kernelcall.h"
#include "gpu/main/kernelidentifier.h"
#include "qx.h"

namespace Corvantis::GPU {

// The operation of a reduction; its value selects the kernel-name prefix.
enum ReductionOp {
    REDUCTION_ANY = 0,
    REDUCTION_ALL = 1,
    REDUCTION_SUMNATIVE = 2,
    REDUCTION_SUMDOUBLE = 3,
    REDUCTION_PRODNATIVE = 4,
    REDUCTION_PRODDOUBLE = 5,
};

}  // namespace Corvantis::GPU

namespace Corvantis::GPU::ReductionKernel {

constexpr uint64_t reductionBlockSize = 256;

class SegmentedReduction {
public:
    // numSegments serves only the trace.
    SegmentedReduction(const Registry::KernelIdentifier& id, uint64_t numel, uint64_t numSegments,
                       uint64_t segmentLength, uint64_t gridX, uint64_t gridY,
                       boost::shared_ptr<CuDev> device);
    virtual ~SegmentedReduction() = default;

    // Appends out, in, the segment length and numel.
    void setPointers(uint32_t in, uint32_t out);
    // Launches; a status other than 1000 raises.
    void run();

    uint64_t getSegmentLength() const { return segmentLength; }
    uint64_t getGridX() const { return gridX; }
    uint64_t getGridY() const { return gridY; }

private:
    uint64_t numel;
    uint64_t segmentLength;
    KernelCall call;
    uint64_t gridX;
    uint64_t gridY;
};

class StridedReduction {
public:
    StridedReduction(const Registry::KernelIdentifier& id, uint64_t numel, uint64_t stride,
                     uint64_t numSteps, uint64_t gridX, uint64_t gridY,
                     boost::shared_ptr<CuDev> device);
    virtual ~StridedReduction() = default;

    // Appends out, in, stride, numSteps and numel.
    void setPointers(uint32_t in, uint32_t out);
    // Launches; a status other than 1000 raises.
    void run();

    uint64_t getGridX() const { return gridX; }
    uint64_t getGridY() const { return gridY; }

private:
    uint64_t numel;
    uint64_t stride;
    uint64_t numSteps;
    KernelCall call;
    uint64_t gridX;
    uint64_t gridY;
};

// A pass over numel elements of (cls, cplx) reduced to numSegments values.
boost::shared_ptr<SegmentedReduction> makeSegmentedReduction(ReductionOp op, qxClassID cls,
                                                             qxComplexity cplx, uint64_t numel,
                                                             uint64_t numSegments,
                                                             boost::shared_ptr<CuDev> device);
// A reduction along a dimension of numSteps elements whose predecessors multiply to stride.
boost::shared_ptr<StridedReduction> makeStridedReduction(ReductionOp op, qxClassID cls,
                                                         qxComplexity cplx, uint64_t numel,
                                                         uint64_t stride, uint64_t numSteps,
                                                         boost::shared_ptr<CuDev> device);

// "<prefix>segmented256" and "<prefix>strided"; the prefix is empty for an unknown operation.
std::string segmentedKernelName(ReductionOp op);
std::string stridedKernelName(ReductionOp op);

// Segments of a first pass: min(ceil(numel / 1024), 1024) for a reduction to one value,
// wantedNumel otherwise.
uint64_t lengthAfterReduction(uint64_t numel, uint64_t wantedNumel);
// ceil(numel / numSegments).
uint64_t segmentLengthFor(uint64_t numel, uint64_t numSegments);
// Side of the square grid with at least one block per segment.
uint64_t segmentedGridDim(uint64_t numSegments);
// Side of the square grid of a strided reduction: ceil(stride / 256) blocks for each of the
// numel / (stride x numSteps) slabs.
uint64_t stridedGridDim(uint64_t numel, uint64_t stride, uint64_t numSteps);

}  // namespace Corvantis::GPU::ReductionKernel
