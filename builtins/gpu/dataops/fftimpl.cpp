#include "dataops/fftimpl.h"

#include <cstdint>

#include "cuda_runtime_api.h"
#include "cufft.h"
#include "dataops/hostworkspace.h"
#include "gpu/main/devmethods.h"
#include "qx.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU::dataops {

namespace {

// The prefix of a transform's error identifiers and the name its unknown-error text uses.
struct FftErrors {
    const char* prefix;
    const char* name;
};

const FftErrors fft1dErrors{"zephyrix:gpu:fft:", "FFT"};
const FftErrors fft2dErrors{"zephyrix:gpu:fft2:", "FFT2"};

[[noreturn]] void raiseFftError(const FftErrors& errors, const char* what, const char* message)
{
    const std::string id = std::string(errors.prefix) + what;
    qxErrMsgIdAndTxt(id.c_str(), "%s", message);
}

[[noreturn]] void raiseOutOfMemory(const FftErrors& errors)
{
    raiseFftError(errors, "alloc",
                  "Out of Memory: Quivex was unable to allocate necessary resources on the GPU.");
}

void checkPlanStatus(cufftResult status, const FftErrors& errors)
{
    if (status == CUFFT_SUCCESS) {
        return;
    }
    if (status == CUFFT_SETUP_FAILED) {
        raiseFftError(errors, "setup", "Quivex was unable to initialize the GPU FFT library.");
    }
    if (status == CUFFT_ALLOC_FAILED) {
        raiseOutOfMemory(errors);
    }
    const std::string message = std::string("Quivex encountered an unexpected error in evaluation of ") +
                                errors.name + " on the GPU.";
    raiseFftError(errors, "unknown", message.c_str());
}

void checkExecStatus(cufftResult status, const FftErrors& errors)
{
    if (status != CUFFT_SUCCESS) {
        const std::string message =
            std::string("Quivex was unable to properly execute ") + errors.name + " on the GPU.";
        raiseFftError(errors, "exec", message.c_str());
    }
}

// The plan of one call, destroyed when the call ends (its result is not examined).
class PlanHolder {
public:
    PlanHolder() = default;
    PlanHolder(const PlanHolder&) = delete;
    PlanHolder& operator=(const PlanHolder&) = delete;
    ~PlanHolder()
    {
        if (made) {
            cufftDestroy(plan);
        }
    }
    cufftHandle* out() { return &plan; }
    void setMade() { made = true; }
    cufftHandle get() const { return plan; }

private:
    cufftHandle plan = 0;
    bool made = false;
};

// The complex array the transform overwrites: a copy of complex data, or the real data with
// zero imaginary parts.
boost::shared_ptr<DevPtr> complexCopy(const boost::shared_ptr<DevPtr>& x)
{
    if (x->getComplexity() == qxCOMPLEX) {
        return gpuDeepCopy(x);
    }
    const uint64_t scalarDims[2] = {1, 1};
    boost::shared_ptr<DevPtr> zero = gpuZeros(2, scalarDims, x->getClass(), qxREAL);
    return gpuComplex(x, false, zero, true);
}

// The double routines take every class but single; other than double it is converted, and a
// complex conversion is already the copy the transform may overwrite.
boost::shared_ptr<DevPtr> doubleComplexCopy(const boost::shared_ptr<DevPtr>& x)
{
    if (x->getClass() == qxDOUBLE_CLASS || x->getClass() == qxSINGLE_CLASS) {
        return complexCopy(x);
    }
    boost::shared_ptr<DevPtr> converted = gpuMustBe(x, qxDOUBLE_CLASS);
    return converted->getComplexity() == qxCOMPLEX ? converted : complexCopy(converted);
}

// What differs between the precisions: the complex copy made for the transform and the
// execution call.
struct SinglePrecision {
    static boost::shared_ptr<DevPtr> copy(const boost::shared_ptr<DevPtr>& x)
    {
        return complexCopy(x);
    }
    static cufftResult exec(cufftHandle plan, uint32_t address, int direction)
    {
        auto* data = reinterpret_cast<cufftComplex*>(static_cast<uintptr_t>(address));
        return cufftExecC2C(plan, data, data, direction);
    }
};

struct DoublePrecision {
    static boost::shared_ptr<DevPtr> copy(const boost::shared_ptr<DevPtr>& x)
    {
        return doubleComplexCopy(x);
    }
    static cufftResult exec(cufftHandle plan, uint32_t address, int direction)
    {
        auto* data = reinterpret_cast<cufftDoubleComplex*>(static_cast<uintptr_t>(address));
        return cufftExecZ2Z(plan, data, data, direction);
    }
};

int sizeAt(const DevPtr& x, uint64_t d)
{
    return d < x.getNDims() ? elementCountToInt(x.getDimensions()[d]) : 1;
}

int productOfSizesFrom(const DevPtr& x, uint64_t first)
{
    uint64_t product = 1;
    for (uint64_t d = first; d < x.getNDims(); ++d) {
        product *= x.getDimensions()[d];
    }
    return elementCountToInt(product);
}

template <typename Precision>
boost::shared_ptr<DevPtr> transform1d(boost::shared_ptr<DevPtr> y, int direction, int type)
{
    // 0-based: every dimension before d has size 1, so each transform's points are contiguous.
    uint64_t d = gpuFirstNonSingletonDimension(y) - 1;
    const int n = sizeAt(*y, d);
    const int batch = productOfSizesFrom(*y, d + 1);

    PlanHolder plan;
    checkPlanStatus(cufftPlan1d(plan.out(), n, static_cast<cufftType>(type), batch),
                    fft1dErrors);
    plan.setMade();
    checkExecStatus(Precision::exec(plan.get(), y->ptr(), direction), fft1dErrors);
    cudaThreadSynchronize();
    return y;
}

template <typename Precision>
boost::shared_ptr<DevPtr> transform2d(boost::shared_ptr<DevPtr> y, int direction, int type)
{
    const int rows = sizeAt(*y, 0);
    const int cols = sizeAt(*y, 1);
    const int batch = productOfSizesFrom(*y, 2);

    // Declared first, so the sizes are freed before the plan is destroyed.
    PlanHolder plan;
    // Row-major sizes for the library: the columns first, the rows varying fastest.
    HostWorkspace sizes(2 * sizeof(int));
    if (!sizes.allocated()) {
        raiseOutOfMemory(fft2dErrors);
    }
    sizes.as<int>()[0] = cols;
    sizes.as<int>()[1] = rows;
    checkPlanStatus(cufftPlanMany(plan.out(), 2, sizes.as<int>(), nullptr, 1, 0, nullptr, 1, 0,
                                  static_cast<cufftType>(type), batch),
                    fft2dErrors);
    plan.setMade();
    checkExecStatus(Precision::exec(plan.get(), y->ptr(), direction), fft2dErrors);
    return y;
}

bool hasOneElement(const DevPtr& x)
{
    return x.getNumel() == 1;
}

// A 2-D transform with a dimension of size 1 is the 1-D transform along the other.
bool isOneDimensional(const DevPtr& x)
{
    return sizeAt(x, 0) == 1 || sizeAt(x, 1) == 1;
}

// Pages of one element, whose 2-D transform is the identity: the 1-D transform would run
// along a later dimension instead.
bool hasOneElementPages(const DevPtr& x)
{
    return sizeAt(x, 0) == 1 && sizeAt(x, 1) == 1;
}

template <typename Precision>
boost::shared_ptr<DevPtr> fft1d(boost::shared_ptr<DevPtr> x, int direction, int type)
{
    if (hasOneElement(*x)) {
        return gpuDeepCopy(x);
    }
    return transform1d<Precision>(Precision::copy(x), direction, type);
}

template <typename Precision>
boost::shared_ptr<DevPtr> fft2d(boost::shared_ptr<DevPtr> x, int direction, int type)
{
    if (hasOneElement(*x)) {
        return gpuDeepCopy(x);
    }
    if (hasOneElementPages(*x)) {
        return Precision::copy(x);
    }
    if (isOneDimensional(*x)) {
        return fft1d<Precision>(x, direction, type);
    }
    return transform2d<Precision>(Precision::copy(x), direction, type);
}

}  // namespace

boost::shared_ptr<DevPtr> fftImpl(boost::shared_ptr<DevPtr> x)
{
    return x->getClass() == qxSINGLE_CLASS ? fft1dSingle(x, fftForward, fftSingleComplex)
                                           : fft1dDouble(x, fftForward, fftDoubleComplex);
}

boost::shared_ptr<DevPtr> ifftImpl(boost::shared_ptr<DevPtr> x)
{
    return x->getClass() == qxSINGLE_CLASS ? fft1dSingle(x, fftInverse, fftSingleComplex)
                                           : fft1dDouble(x, fftInverse, fftDoubleComplex);
}

boost::shared_ptr<DevPtr> fft2Impl(boost::shared_ptr<DevPtr> x)
{
    return x->getClass() == qxSINGLE_CLASS ? fft2dSingle(x, fftForward, fftSingleComplex)
                                           : fft2dDouble(x, fftForward, fftDoubleComplex);
}

boost::shared_ptr<DevPtr> ifft2Impl(boost::shared_ptr<DevPtr> x)
{
    return x->getClass() == qxSINGLE_CLASS ? fft2dSingle(x, fftInverse, fftSingleComplex)
                                           : fft2dDouble(x, fftInverse, fftDoubleComplex);
}

boost::shared_ptr<DevPtr> fft1dSingle(boost::shared_ptr<DevPtr> x, int direction, int type)
{
    return fft1d<SinglePrecision>(x, direction, type);
}

boost::shared_ptr<DevPtr> fft1dDouble(boost::shared_ptr<DevPtr> x, int direction, int type)
{
    return fft1d<DoublePrecision>(x, direction, type);
}

boost::shared_ptr<DevPtr> fft2dSingle(boost::shared_ptr<DevPtr> x, int direction, int type)
{
    return fft2d<SinglePrecision>(x, direction, type);
}

boost::shared_ptr<DevPtr> fft2dDouble(boost::shared_ptr<DevPtr> x, int direction, int type)
{
    return fft2d<DoublePrecision>(x, direction, type);
}

}  // namespace Corvantis::GPU::dataops
