// The gpu* array helpers and the fixed element-wise kernel runs behind them.
#include "gpu/main/devmethods.h"

#include <cstring>
#include <string>

#include "cuda_driver_api.h"
#include "gpu/main/cudevice.h"
#include "gpu/main/kernelidentifier.h"
#include "gpu/main/onedimensionalkernelinvocation.h"
#include "gpu/main/ptxerrorcodes.h"
#include "main/complextransfers.h"
#include "util/cudaerrors.h"
#include "util/gpuutil.h"
#include "util/hostarray.h"

namespace Corvantis::GPU {

namespace {

boost::shared_ptr<CuDev> currentDevice()
{
    return CuDevMgr::getInstance().getCurrentDev();
}

uint64_t elementSizeOf(qxClassID classId)
{
    size_t size = 0;
    size_t alignment = 0;
    elementSizesForClass(classId, &size, &alignment, nullptr);
    return size;
}

// A new uninitialised array shaped like a, of the class and complexity given.
boost::shared_ptr<DevPtr> buildLike(const boost::shared_ptr<DevPtr>& a, qxClassID classId,
                                    qxComplexity complexity)
{
    return DevPtr::build(a->getNDims(), a->getDimensions(), classId, complexity, a->getDevice());
}

boost::shared_ptr<DevPtr> createRealMatrix(qxClassID classId, uint64_t rows, uint64_t cols)
{
    const uint64_t dims[2] = {rows, cols};
    return DevPtr::build(2, dims, classId, qxREAL, currentDevice());
}

void zeroDeviceMemory(unsigned int address, qxClassID classId, qxComplexity complexity,
                      uint64_t numel, boost::shared_ptr<CuDev>)
{
    const uint64_t bytes = (complexity == qxCOMPLEX ? 2 : 1) * elementSizeOf(classId) * numel;
    checkCuResult(cuMemsetD8(address, 0, elementCountToUInt(bytes)), "zephyrix:gpu:MemSet",
                  "initializing device memory to zero");
}

// Kernels of an output and an input array.
int runUnaryKernel(const Registry::KernelIdentifier& id, unsigned int src, uint64_t numel,
                   unsigned int dst, boost::shared_ptr<CuDev> device)
{
    OneDimensionalKernelInvocation invocation(id, elementCountToInt(numel), device);
    invocation.getCall().addPointer(dst);
    invocation.getCall().addPointer(src);
    return invocation.run();
}

int runComparisonKernel(const Registry::KernelIdentifier& id, unsigned int a, unsigned int b,
                        unsigned int out, bool equalNaNs, uint64_t numel,
                        boost::shared_ptr<CuDev> device)
{
    OneDimensionalKernelInvocation invocation(id, elementCountToInt(numel), device);
    KernelCall& call = invocation.getCall();
    const uint8_t flag = equalNaNs ? 1 : 0;
    call.addPointer(a);
    call.addPointer(b);
    call.addPointer(out);
    call.addScalar(&flag, 1, 1);
    return invocation.run();
}

int runGenericOnesKernel(unsigned int out, const qxArray* value, int count,
                         boost::shared_ptr<CuDev> device)
{
    const qxClassID classId = hostClassId(value);
    const bool complex = hostIsComplex(value);
    OneDimensionalKernelInvocation invocation(
        makeKernelIdentifier("genericones", classId, complex ? qxCOMPLEX : qxREAL), count, device);
    size_t size = 0;
    size_t alignment = 0;
    elementSizesForClass(classId, &size, &alignment, nullptr);
    // A value without elements fills with zeros rather than reading past its data.
    unsigned char realPart[8] = {};
    unsigned char imagPart[8] = {};
    if (qxGetNumberOfElements(value) > 0) {
        std::memcpy(realPart, hostRealData<const void>(value), size);
        if (complex) {
            std::memcpy(imagPart, hostImagData<const void>(value), size);
        }
    }
    KernelCall& call = invocation.getCall();
    call.addPointer(out);
    call.addScalar(realPart, size, alignment);
    if (complex) {
        call.addScalar(imagPart, size, alignment);
    }
    return invocation.run();
}

int runIntColonKernel(unsigned int out, double a, double b, int count,
                      boost::shared_ptr<CuDev> device)
{
    OneDimensionalKernelInvocation invocation(makeKernelIdentifier("intcolon", qxDOUBLE_CLASS, qxREAL),
                                              count, device);
    KernelCall& call = invocation.getCall();
    call.addPointer(out);
    call.addScalar(&a, 8, 8);
    call.addScalar(&b, 8, 8);
    return invocation.run();
}

int runCastKernel(unsigned int src, qxClassID srcClass, qxComplexity complexity, unsigned int dst,
                  qxClassID dstClass, uint64_t numel, boost::shared_ptr<CuDev> device)
{
    const char* name = complexity == qxCOMPLEX ? "castcplx" : "castreal";
    return runUnaryKernel(makeTwoTypeKernelIdentifier(name, dstClass, complexity, srcClass, complexity),
                          src, numel, dst, device);
}

void extractRealPart(unsigned int src, qxClassID classId, uint64_t numel, unsigned int dst,
                     boost::shared_ptr<CuDev> device)
{
    checkKernelStatus(runUnaryKernel(makeKernelIdentifier("real", classId, qxREAL), src, numel, dst,
                                     device),
                      "extracting the real part");
}

void extractImagPart(unsigned int src, qxClassID classId, uint64_t numel, unsigned int dst,
                     boost::shared_ptr<CuDev> device)
{
    checkKernelStatus(runUnaryKernel(makeKernelIdentifier("imag", classId, qxREAL), src, numel, dst,
                                     device),
                      "extracting the imaginary part");
}

void conjugateData(unsigned int src, qxClassID classId, uint64_t numel, unsigned int dst,
                   boost::shared_ptr<CuDev> device)
{
    checkKernelStatus(runUnaryKernel(makeKernelIdentifier("conj", classId, qxCOMPLEX), src, numel,
                                     dst, device),
                      "calculating the complex conjugate");
}

void compareArrays(unsigned int a, qxClassID aClass, qxComplexity aComplexity, unsigned int b,
                   qxClassID bClass, qxComplexity bComplexity, uint64_t numel, unsigned int out,
                   boost::shared_ptr<CuDev> device, bool equalNaNs)
{
    const Registry::KernelIdentifier id = makeTwoTypeKernelIdentifier(
        "elementwisecomparison", aClass, aComplexity, bClass, bComplexity);
    checkKernelStatus(runComparisonKernel(id, a, b, out, equalNaNs, numel, device),
                      "comparing array contents");
}

void assignValues(unsigned int out, const qxArray* value, uint64_t numel,
                  boost::shared_ptr<CuDev> device)
{
    const int count = elementCountToInt(numel);
    checkKernelStatus(runGenericOnesKernel(out, value, count, device), "assigning values");
}

void colonFill(unsigned int out, double a, double b, uint64_t numel,
               boost::shared_ptr<CuDev> device)
{
    const int count = elementCountToInt(numel);
    checkKernelStatus(runIntColonKernel(out, a, b, count, device), "performing the colon operation");
}

int castData(unsigned int src, qxClassID srcClass, qxComplexity complexity, unsigned int dst,
             qxClassID dstClass, uint64_t numel, boost::shared_ptr<CuDev> device)
{
    return runCastKernel(src, srcClass, complexity, dst, dstClass, numel, device);
}

// The host's colon count as an element count, truncated toward zero. A count beyond 64 bits
// saturates, so it fails the array size checks instead of wrapping to a small row.
uint64_t colonCount(double count)
{
    if (!(count > 0)) {
        return 0;
    }
    if (count >= 18446744073709551616.0) {  // 2^64
        return UINT64_MAX;
    }
    return static_cast<uint64_t>(count);
}

boost::shared_ptr<DevPtr> compareElementwise(const boost::shared_ptr<DevPtr>& a,
                                             const boost::shared_ptr<DevPtr>& b, bool equalNaNs)
{
    const uint64_t n = a->getNumel();
    const uint64_t dims[2] = {n, 1};
    boost::shared_ptr<DevPtr> out = DevPtr::build(2, dims, qxLOGICAL_CLASS, qxREAL, a->getDevice());
    compareArrays(a->ptr(), a->getClass(), a->getComplexity(), b->ptr(), b->getClass(),
                  b->getComplexity(), n, out->ptr(), out->getDevice(), equalNaNs);
    return out;
}

}  // namespace

bool gpuIsSquareEmptyMatrix(const boost::shared_ptr<DevPtr>& a)
{
    return a->getNDims() == 2 && a->getDimensions()[0] == 0 && a->getDimensions()[1] == 0;
}

bool gpuIsVector(const boost::shared_ptr<DevPtr>& a)
{
    return a->getNDims() == 2 && (a->getDimensions()[0] == 1 || a->getDimensions()[1] == 1);
}

uint64_t gpuFirstNonSingletonDimension(const boost::shared_ptr<DevPtr>& a)
{
    for (uint64_t i = 0; i < a->getNDims(); ++i) {
        if (a->getDimensions()[i] != 1) {
            return i + 1;
        }
    }
    return 1;
}

boost::shared_ptr<DevPtr> gpuCreateDoubleMatrix(uint64_t rows, uint64_t cols)
{
    return createRealMatrix(qxDOUBLE_CLASS, rows, cols);
}

boost::shared_ptr<DevPtr> gpuCreateSingleMatrix(uint64_t rows, uint64_t cols)
{
    return createRealMatrix(qxSINGLE_CLASS, rows, cols);
}

boost::shared_ptr<DevPtr> gpuCreateLogicalScalar(bool value)
{
    HostArrayGuard scalar(qxCreateLogicalScalar(value));
    return DevPtr::build(scalar.get(), true, currentDevice());
}

boost::shared_ptr<DevPtr> gpuDeepCopy(boost::shared_ptr<DevPtr> a)
{
    return a->clone();
}

boost::shared_ptr<DevPtr> gpuMustBe(boost::shared_ptr<DevPtr> a, qxClassID target)
{
    GPU_TRACE("In gpuMustBe: %d->%d\n", static_cast<int>(a->getClass()), static_cast<int>(target));
    if (a->getClass() == target) {
        return a;
    }
    boost::shared_ptr<CuDev> device = a->getDevice();
    boost::shared_ptr<DevPtr> out =
        DevPtr::build(a->getNDims(), a->getDimensions(), target, a->getComplexity(), device);
    const int status = castData(a->ptr(), a->getClass(), a->getComplexity(), out->ptr(), target,
                                a->getNumel(), device);
    if (status == 1015) {
        qxErrMsgIdAndTxt("zephyrix:gpu:cast:NoLogicalNan", "NaN's cannot be converted to logicals.");
    }
    if (status != kStatusSuccess) {
        qxErrMsgIdAndTxt("zephyrix:gpu:cast:UnexpectedError",
                         "An unexpected error occurred during a cast operation.");
    }
    return out;
}

boost::shared_ptr<DevPtr> gpuComplex(boost::shared_ptr<DevPtr> re, bool reIsScalar,
                                     boost::shared_ptr<DevPtr> im, bool imIsScalar)
{
    const boost::shared_ptr<DevPtr>& shape = reIsScalar ? im : re;
    const uint64_t n = shape->getNumel();
    boost::shared_ptr<CuDev> device = re->getDevice();
    boost::shared_ptr<DevPtr> out = DevPtr::build(shape->getNDims(), shape->getDimensions(),
                                                  re->getClass(), qxCOMPLEX, device);
    combineRealImag(re->ptr(), reIsScalar, im->ptr(), imIsScalar, re->getClass(), n, out->ptr(),
                    device);
    return out;
}

boost::shared_ptr<DevPtr> gpuMustBeComplex(boost::shared_ptr<DevPtr> a)
{
    if (a->getComplexity() == qxCOMPLEX) {
        return a;
    }
    boost::shared_ptr<DevPtr> out = buildLike(a, a->getClass(), qxCOMPLEX);
    const uint64_t scalarDims[2] = {1, 1};
    boost::shared_ptr<DevPtr> zero = gpuZeros(2, scalarDims, a->getClass(), qxREAL);
    combineRealImag(a->ptr(), false, zero->ptr(), true, a->getClass(), a->getNumel(), out->ptr(),
                    a->getDevice());
    return out;
}

boost::shared_ptr<DevPtr> gpuZeros(uint64_t ndims, const uint64_t* dims, qxClassID classId,
                                   qxComplexity complexity)
{
    boost::shared_ptr<DevPtr> out = DevPtr::build(ndims, dims, classId, complexity, currentDevice());
    zeroDeviceMemory(out->ptr(), classId, complexity, out->getNumel(), out->getDevice());
    return out;
}

boost::shared_ptr<DevPtr> gpuGenericOnes(uint64_t ndims, const uint64_t* dims,
                                         const qxArray* value)
{
    boost::shared_ptr<CuDev> device = currentDevice();
    const qxComplexity complexity = hostIsComplex(value) ? qxCOMPLEX : qxREAL;
    boost::shared_ptr<DevPtr> out =
        DevPtr::build(ndims, dims, hostClassId(value), complexity, device);
    assignValues(out->ptr(), value, out->getNumel(), out->getDevice());
    return out;
}

boost::shared_ptr<DevPtr> gpuIntColon(double a, double b, double c)
{
    const uint64_t n = colonCount(qxColonop_size(a, b, c, qxDOUBLE_CLASS));
    const uint64_t dims[2] = {1, n};
    boost::shared_ptr<DevPtr> out = DevPtr::build(2, dims, qxDOUBLE_CLASS, qxREAL, currentDevice());
    colonFill(out->ptr(), a, b, n, out->getDevice());
    return out;
}

boost::shared_ptr<DevPtr> gpuReal(boost::shared_ptr<DevPtr> a, bool reuse)
{
    GPU_TRACE("In real with reuse: %d\n", reuse ? 1 : 0);
    if (a->getComplexity() == qxREAL) {
        return reuse ? a : gpuDeepCopy(a);
    }
    boost::shared_ptr<DevPtr> out = buildLike(a, a->getClass(), qxREAL);
    extractRealPart(a->ptr(), a->getClass(), out->getNumel(), out->ptr(), out->getDevice());
    return out;
}

boost::shared_ptr<DevPtr> gpuImag(boost::shared_ptr<DevPtr> a, bool)
{
    GPU_TRACE("In imag, no reuse\n");
    if (a->getComplexity() == qxREAL) {
        return gpuZeros(a->getNDims(), a->getDimensions(), a->getClass(), qxREAL);
    }
    boost::shared_ptr<DevPtr> out = buildLike(a, a->getClass(), qxREAL);
    extractImagPart(a->ptr(), a->getClass(), out->getNumel(), out->ptr(), out->getDevice());
    return out;
}

boost::shared_ptr<DevPtr> gpuConj(boost::shared_ptr<DevPtr> a, bool reuse)
{
    GPU_TRACE("In conj with reuse: %d\n", reuse ? 1 : 0);
    if (a->getComplexity() == qxREAL) {
        return reuse ? a : gpuDeepCopy(a);
    }
    boost::shared_ptr<DevPtr> out = reuse ? a : buildLike(a, a->getClass(), qxCOMPLEX);
    conjugateData(a->ptr(), a->getClass(), out->getNumel(), out->ptr(), out->getDevice());
    return out;
}

boost::shared_ptr<DevPtr> gpuIsEqualElementwise(const boost::shared_ptr<DevPtr>& a,
                                                const boost::shared_ptr<DevPtr>& b)
{
    return compareElementwise(a, b, false);
}

boost::shared_ptr<DevPtr> gpuIsEqualWithEqualNaNsElementwise(const boost::shared_ptr<DevPtr>& a,
                                                             const boost::shared_ptr<DevPtr>& b)
{
    return compareElementwise(a, b, true);
}

}  // namespace Corvantis::GPU
