// The reduction launch shapes.
#include "gpu/main/reductionkernelinvocation.h"

#include <algorithm>
#include <cmath>

#include <boost/make_shared.hpp>

#include "gpu/main/ptxerrorcodes.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::ReductionKernel {

namespace {

std::string reductionPrefix(ReductionOp op)
{
    switch (op) {
    case REDUCTION_ANY: return "any";
    case REDUCTION_ALL: return "all";
    case REDUCTION_SUMNATIVE: return "sumnative";
    case REDUCTION_SUMDOUBLE: return "sumdouble";
    case REDUCTION_PRODNATIVE: return "prodnative";
    case REDUCTION_PRODDOUBLE: return "proddouble";
    }
    return "";
}

uint64_t ceilOfSqrt(double x)
{
    return static_cast<uint64_t>(std::ceil(std::sqrt(x)));
}

}  // namespace

std::string segmentedKernelName(ReductionOp op)
{
    return reductionPrefix(op) + "segmented" + "256";
}

std::string stridedKernelName(ReductionOp op)
{
    const std::string name = reductionPrefix(op) + "strided";
    GPU_TRACE("Kernel name '%s'.\n", name.c_str());
    return name;
}

uint64_t lengthAfterReduction(uint64_t numel, uint64_t wantedNumel)
{
    uint64_t length = wantedNumel;
    if (wantedNumel == 1) {
        length = std::min<uint64_t>(numel / 1024 + (numel % 1024 != 0), 1024);
    }
    GPU_TRACE("numel %d, wantedNumel %d, length after reduction %d\n", static_cast<int>(numel),
              static_cast<int>(wantedNumel), static_cast<int>(length));
    return length;
}

uint64_t segmentLengthFor(uint64_t numel, uint64_t numSegments)
{
    if (numSegments == 0) {
        return 0;
    }
    return static_cast<uint64_t>(
        std::ceil(static_cast<double>(numel) / static_cast<double>(numSegments)));
}

uint64_t segmentedGridDim(uint64_t numSegments)
{
    return ceilOfSqrt(static_cast<double>(numSegments));
}

uint64_t stridedGridDim(uint64_t numel, uint64_t stride, uint64_t numSteps)
{
    if (stride == 0 || numSteps == 0) {
        return 0;
    }
    const uint64_t blocksPerSlab =
        static_cast<uint64_t>(std::ceil(static_cast<double>(stride) * 0.00390625));
    const uint64_t slabs = numel / (stride * numSteps);
    const uint64_t side = ceilOfSqrt(static_cast<double>(blocksPerSlab * slabs));
    GPU_TRACE("Grid dimension %d.\n", static_cast<int>(side));
    GPU_TRACE("Grid dimension %d\n", static_cast<int>(side));
    return side;
}

boost::shared_ptr<SegmentedReduction> makeSegmentedReduction(ReductionOp op, qxClassID cls,
                                                             qxComplexity cplx, uint64_t numel,
                                                             uint64_t numSegments,
                                                             boost::shared_ptr<CuDev> device)
{
    const uint64_t segmentLength = segmentLengthFor(numel, numSegments);
    const Registry::KernelIdentifier id = makeKernelIdentifier(segmentedKernelName(op), cls, cplx);
    const uint64_t side = segmentedGridDim(numSegments);
    GPU_TRACE("Grid dimension %d.\n", static_cast<int>(side));
    return boost::make_shared<SegmentedReduction>(id, numel, numSegments, segmentLength, side, side,
                                                  device);
}

SegmentedReduction::SegmentedReduction(const Registry::KernelIdentifier& id, uint64_t numel,
                                       uint64_t numSegments, uint64_t segmentLength,
                                       uint64_t gridX, uint64_t gridY,
                                       boost::shared_ptr<CuDev> device)
    : numel(numel), segmentLength(segmentLength), call(device, id), gridX(gridX), gridY(gridY)
{
    GPU_TRACE("Preparing for a segmented reduction.\n");
    GPU_TRACE("Initial numSegments %d, numel %d.\n", static_cast<int>(numSegments),
              static_cast<int>(numel));
    GPU_TRACE("Grid size [%d, %d], block size [%d, %d, %d].\n", static_cast<int>(gridX),
              static_cast<int>(gridY), static_cast<int>(reductionBlockSize), 1, 1);
    GPU_TRACE("Segment length %d, numel %d\n", static_cast<int>(segmentLength),
              static_cast<int>(numel));
}

void SegmentedReduction::setPointers(uint32_t in, uint32_t out)
{
    call.addPointer(out);
    call.addPointer(in);
    call.addScalarValue<uint64_t>(segmentLength);
    call.addScalarValue<uint64_t>(numel);
}

void SegmentedReduction::run()
{
    throwIfPtxError(call.launch(gridX, gridY, reductionBlockSize, 1, 1, 0));
}

boost::shared_ptr<StridedReduction> makeStridedReduction(ReductionOp op, qxClassID cls,
                                                         qxComplexity cplx, uint64_t numel,
                                                         uint64_t stride, uint64_t numSteps,
                                                         boost::shared_ptr<CuDev> device)
{
    GPU_TRACE("Building with stride %d, numSteps %d, numel %d.\n", static_cast<int>(stride),
              static_cast<int>(numSteps), static_cast<int>(numel));
    const Registry::KernelIdentifier id = makeKernelIdentifier(stridedKernelName(op), cls, cplx);
    const uint64_t side = stridedGridDim(numel, stride, numSteps);
    return boost::make_shared<StridedReduction>(id, numel, stride, numSteps, side, side, device);
}

StridedReduction::StridedReduction(const Registry::KernelIdentifier& id, uint64_t numel,
                                   uint64_t stride, uint64_t numSteps, uint64_t gridX,
                                   uint64_t gridY, boost::shared_ptr<CuDev> device)
    : numel(numel), stride(stride), numSteps(numSteps), call(device, id), gridX(gridX),
      gridY(gridY)
{
    GPU_TRACE("Stride %d, numSteps %d, numel %d.\n", static_cast<int>(stride),
              static_cast<int>(numSteps), static_cast<int>(numel));
    GPU_TRACE("Grid size [%d, %d], block size [%d,%d,%d].\n", static_cast<int>(gridX),
              static_cast<int>(gridY), static_cast<int>(reductionBlockSize), 1, 1);
}

void StridedReduction::setPointers(uint32_t in, uint32_t out)
{
    call.addPointer(out);
    call.addPointer(in);
    call.addScalarValue<uint64_t>(stride);
    call.addScalarValue<uint64_t>(numSteps);
    call.addScalarValue<uint64_t>(numel);
}

void StridedReduction::run()
{
    throwIfPtxError(call.launch(gridX, gridY, reductionBlockSize, 1, 1, 0));
}

}  // namespace Corvantis::GPU::ReductionKernel
