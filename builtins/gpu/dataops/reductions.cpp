#include "dataops/reductions.h"

#include "gpu/main/devmethods.h"
#include "gpu/main/kernelidentifier.h"
#include "gpu/main/onedimensionalkernelinvocation.h"
#include "gpu/main/ptxerrorcodes.h"
#include "qx.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::dataops {

namespace {

bool isFloatClass(qxClassID cls)
{
    return cls == qxDOUBLE_CLASS || cls == qxSINGLE_CLASS;
}

bool isIntegerClass(qxClassID cls)
{
    return cls >= qxINT8_CLASS && cls <= qxUINT64_CLASS;
}

ReductionOp withAccumulation(ReductionOp base, AccumulationType accumulation)
{
    return static_cast<ReductionOp>(static_cast<int>(base) + static_cast<int>(accumulation));
}

qxClassID accumulatedClass(const DevPtr& in, AccumulationType accumulation)
{
    return accumulation == ACCUMULATE_DOUBLE ? qxDOUBLE_CLASS : in.getClass();
}

// Zeros of the reduced shape on the current device.
boost::shared_ptr<DevPtr> emptyZeros(const boost::shared_ptr<DevPtr>& in, uint64_t dim,
                                     qxClassID cls, qxComplexity complexity)
{
    const std::vector<uint64_t> dims = reducedDimensions(in, dim);
    return gpuZeros(dims.size(), dims.data(), cls, complexity);
}

// Every element equal to the host scalar value, in the reduced shape on the current device.
// The scalar is destroyed.
boost::shared_ptr<DevPtr> emptyFilled(const boost::shared_ptr<DevPtr>& in, uint64_t dim,
                                      qxArray* value)
{
    struct ScalarOwner {
        qxArray* value;
        ~ScalarOwner() { qxDestroyArray(value); }
    } owner{value};
    const std::vector<uint64_t> dims = reducedDimensions(in, dim);
    return gpuGenericOnes(dims.size(), dims.data(), value);
}

// Non-empty SUM or PROD once the class checks are done.
boost::shared_ptr<DevPtr> sumOrProdAlongDim(boost::shared_ptr<DevPtr> in, uint64_t dim,
                                            ReductionOp op, qxClassID outClass)
{
    dim = resolveReductionDim(in, dim);
    if (isSingletonInDim(in, dim)) {
        GPU_TRACE("Casting input to the appropriate type (if necessary).\n");
        return gpuMustBe(in, outClass);
    }
    GPU_TRACE("Performing reduction along dimension %d.\n", static_cast<int>(dim));
    return reduceAlongDim(in, dim, op, outClass, in->getComplexity());
}

// Non-empty ANY or ALL: the element test along a singleton dimension.
boost::shared_ptr<DevPtr> anyOrAllAlongDim(boost::shared_ptr<DevPtr> in, uint64_t dim,
                                           ReductionOp op, int singletonMode)
{
    dim = resolveReductionDim(in, dim);
    if (isSingletonInDim(in, dim)) {
        return notZeroCheck(in, singletonMode);
    }
    return reduceAlongDim(in, dim, op, qxLOGICAL_CLASS, qxREAL);
}

}  // namespace

boost::shared_ptr<DevPtr> reductionSum(boost::shared_ptr<DevPtr> in, uint64_t dim,
                                       AccumulationType accumulation)
{
    if (accumulation == ACCUMULATE_NATIVE) {
        if (in->getComplexity() == qxCOMPLEX && !isFloatClass(in->getClass())) {
            qxErrMsgIdAndTxt("zephyrix:gpu:sum:ComplexIntegersNotSupported",
                             "Complex integer summation is not supported.");
        }
        if (in->getClass() == qxINT64_CLASS || in->getClass() == qxUINT64_CLASS) {
            qxErrMsgIdAndTxt("zephyrix:gpu:sum:Native64BitIntNotSupported",
                             "SUM is not supported with native accumulation for 64-bit integers.");
        }
    }
    const qxClassID outClass = accumulatedClass(*in, accumulation);
    if (in->getNumel() == 0) {
        return emptyZeros(in, dim, outClass, in->getComplexity());
    }
    return sumOrProdAlongDim(in, dim, withAccumulation(REDUCTION_SUMNATIVE, accumulation),
                             outClass);
}

boost::shared_ptr<DevPtr> reductionProd(boost::shared_ptr<DevPtr> in, uint64_t dim,
                                        AccumulationType accumulation)
{
    if (!isFloatClass(in->getClass())) {
        qxErrMsgIdAndTxt("zephyrix:gpu:prod:OnlyFloatSupported",
                         "PROD is only supported for floating point input.");
    }
    const qxClassID outClass = accumulatedClass(*in, accumulation);
    if (in->getNumel() == 0) {
        return emptyFilled(in, dim, makeOneScalar(outClass, in->getComplexity()));
    }
    return sumOrProdAlongDim(in, dim, withAccumulation(REDUCTION_PRODNATIVE, accumulation),
                             outClass);
}

boost::shared_ptr<DevPtr> reductionAny(boost::shared_ptr<DevPtr> in, uint64_t dim)
{
    if (in->getNumel() == 0) {
        return emptyZeros(in, dim, qxLOGICAL_CLASS, qxREAL);
    }
    return anyOrAllAlongDim(in, dim, REDUCTION_ANY, 1);
}

boost::shared_ptr<DevPtr> reductionAll(boost::shared_ptr<DevPtr> in, uint64_t dim)
{
    if (in->getNumel() == 0) {
        return emptyFilled(in, dim, qxCreateLogicalScalar(true));
    }
    return anyOrAllAlongDim(in, dim, REDUCTION_ALL, 0);
}

std::vector<uint64_t> reducedDimensions(const boost::shared_ptr<DevPtr>& in, uint64_t dim)
{
    if (dim == 0 && gpuIsSquareEmptyMatrix(in)) {
        return {1, 1};
    }
    if (dim == 0) {
        dim = gpuFirstNonSingletonDimension(in);
    }
    std::vector<uint64_t> dims(in->getDimensions(), in->getDimensions() + in->getNDims());
    if (dim <= dims.size()) {
        dims[dim - 1] = 1;
        GPU_TRACE("Reduced size in dim %d equal to 1.\n", static_cast<int>(dim));
    }
    return dims;
}

uint64_t sizeInDim(const boost::shared_ptr<DevPtr>& in, uint64_t dim)
{
    return dim >= 1 && dim <= in->getNDims() ? in->getDimensions()[dim - 1] : 1;
}

bool isSingletonInDim(const boost::shared_ptr<DevPtr>& in, uint64_t dim)
{
    return sizeInDim(in, dim) == 1;
}

uint64_t resolveReductionDim(const boost::shared_ptr<DevPtr>& in, uint64_t dim)
{
    if (dim == 0) {
        GPU_TRACE("Setting dimension to be the first non-singleton dimension.\n");
        return gpuFirstNonSingletonDimension(in);
    }
    return dim;
}

boost::shared_ptr<DevPtr> reduceAlongDim(boost::shared_ptr<DevPtr> in, uint64_t dim,
                                         ReductionOp op, qxClassID outClass,
                                         qxComplexity outComplexity)
{
    if (gpuIsVector(in)) {
        return vectorReduce(in, op, outClass, outComplexity);
    }
    if (dim != gpuFirstNonSingletonDimension(in)) {
        return stridedReduce(in, dim, op, outClass, outComplexity);
    }
    return reduceAlongFirstNonSingleton(in, op, outClass, outComplexity);
}

boost::shared_ptr<DevPtr> vectorReduce(boost::shared_ptr<DevPtr> in, ReductionOp op,
                                       qxClassID outClass, qxComplexity outComplexity)
{
    GPU_TRACE("Performing a vector reduction.\n");
    return segmentedReduce(in, op, outClass, outComplexity, 1);
}

boost::shared_ptr<DevPtr> reduceAlongFirstNonSingleton(boost::shared_ptr<DevPtr> in,
                                                       ReductionOp op, qxClassID outClass,
                                                       qxComplexity outComplexity)
{
    const uint64_t first = gpuFirstNonSingletonDimension(in);
    const uint64_t wantedNumel = in->getNumel() / sizeInDim(in, first);
    boost::shared_ptr<DevPtr> result =
        segmentedReduce(in, op, outClass, outComplexity, wantedNumel);
    result->reshape(reducedDimensions(in, first));
    return result;
}

boost::shared_ptr<DevPtr> stridedReduce(boost::shared_ptr<DevPtr> in, uint64_t dim,
                                        ReductionOp op, qxClassID outClass,
                                        qxComplexity outComplexity)
{
    uint64_t stride = 1;
    for (uint64_t d = 1; d < dim; ++d) {
        stride *= sizeInDim(in, d);
    }
    const uint64_t numSteps = sizeInDim(in, dim);
    GPU_TRACE("Strided reduction over dim %d.\n", static_cast<int>(dim));
    GPU_TRACE("Stride %d, numSteps %d\n", static_cast<int>(stride), static_cast<int>(numSteps));

    const std::vector<uint64_t> dims = reducedDimensions(in, dim);
    boost::shared_ptr<DevPtr> out =
        DevPtr::build(dims.size(), dims.data(), outClass, outComplexity, in->getDevice());
    GPU_TRACE("Original numel %d, reduced numel %d.\n", static_cast<int>(in->getNumel()),
              static_cast<int>(out->getNumel()));

    boost::shared_ptr<ReductionKernel::StridedReduction> reduction =
        ReductionKernel::makeStridedReduction(op, in->getClass(), in->getComplexity(),
                                              in->getNumel(), stride, numSteps,
                                              in->getDevice());
    reduction->setPointers(in->ptr(), out->ptr());
    reduction->run();
    return out;
}

boost::shared_ptr<DevPtr> segmentedReduce(boost::shared_ptr<DevPtr> in, ReductionOp op,
                                          qxClassID outClass, qxComplexity outComplexity,
                                          uint64_t wantedNumel)
{
    // Native integer partial sums would saturate before the second pass adds them; the sum is
    // taken in double instead and saturated once into the class.
    if (op == REDUCTION_SUMNATIVE && isIntegerClass(outClass) && wantedNumel == 1 &&
        ReductionKernel::lengthAfterReduction(in->getNumel(), wantedNumel) > 1) {
        GPU_TRACE("Summing integers in double before the cast.\n");
        return gpuMustBe(segmentedReduce(in, REDUCTION_SUMDOUBLE, qxDOUBLE_CLASS, outComplexity,
                                         wantedNumel),
                         outClass);
    }
    boost::shared_ptr<DevPtr> current = in;
    for (int pass = 0; pass < 2; ++pass) {
        const uint64_t numSegments =
            ReductionKernel::lengthAfterReduction(current->getNumel(), wantedNumel);
        current = segmentedReductionPass(current, op, numSegments, outClass, outComplexity);
        if (current->getNumel() <= wantedNumel) {
            break;
        }
    }
    return current;
}

boost::shared_ptr<DevPtr> segmentedReductionPass(boost::shared_ptr<DevPtr> in, ReductionOp op,
                                                 uint64_t numSegments, qxClassID outClass,
                                                 qxComplexity outComplexity)
{
    boost::shared_ptr<CuDev> device = in->getDevice();
    const uint64_t dims[2] = {1, numSegments};
    boost::shared_ptr<DevPtr> out = DevPtr::build(2, dims, outClass, outComplexity, device);
    boost::shared_ptr<ReductionKernel::SegmentedReduction> reduction =
        ReductionKernel::makeSegmentedReduction(op, in->getClass(), in->getComplexity(),
                                                in->getNumel(), numSegments, device);
    reduction->setPointers(in->ptr(), out->ptr());
    reduction->run();
    return out;
}

boost::shared_ptr<DevPtr> notZeroCheck(boost::shared_ptr<DevPtr> in, int mode)
{
    GPU_TRACE("Checking elementwise whether elements are non-zero.\n");
    boost::shared_ptr<CuDev> device = in->getDevice();
    boost::shared_ptr<DevPtr> out = DevPtr::build(in->getNDims(), in->getDimensions(),
                                                  qxLOGICAL_CLASS, qxREAL, device);
    const char* name = mode == 0 ? "isnotzero" : "isneitherzeronornan";
    const int n = elementCountToInt(in->getNumel());
    OneDimensionalKernelInvocation invocation(
        makeKernelIdentifier(name, in->getClass(), in->getComplexity()), n, device);
    invocation.getCall().addPointer(out->ptr());
    invocation.getCall().addPointer(in->ptr());
    GPU_TRACE("Executing not-zero kernel.\n");
    throwIfPtxError(invocation.run());
    GPU_TRACE("Non-zero check completed.\n");
    return out;
}

qxArray* makeOneScalar(qxClassID cls, qxComplexity complexity)
{
    qxArray* one = qxCreateDoubleScalar(1.0);
    if (cls != qxDOUBLE_CLASS) {
        qxArray* converted = qxMustBe(one, cls);
        if (converted != one) {
            qxDestroyArray(one);
            one = converted;
        }
    }
    if (complexity == qxCOMPLEX) {
        const qxArray* parts[1] = {one};
        qxArray* complexOne = qxMustBeComplex(1, parts);
        qxDestroyArray(one);
        one = complexOne;
    }
    return one;
}

}  // namespace Corvantis::GPU::dataops
