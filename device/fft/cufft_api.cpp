// CUFFT entry points: the table of plans and the checks made before FFTW sees any data.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "cufft.h"
#include "device_range.h"
#include "transform_plan.h"

namespace cudaemu::fft {
namespace {

class PlanTable {
public:
    cufftHandle add(std::shared_ptr<TransformPlan> plan)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const cufftHandle handle = next_++;
        plans_[handle] = std::move(plan);
        return handle;
    }

    std::shared_ptr<TransformPlan> find(cufftHandle handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = plans_.find(handle);
        return it == plans_.end() ? nullptr : it->second;
    }

    // The plan leaves the table; an execution still running keeps it alive until it ends.
    std::shared_ptr<TransformPlan> remove(cufftHandle handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = plans_.find(handle);
        if (it == plans_.end()) {
            return nullptr;
        }
        std::shared_ptr<TransformPlan> plan = std::move(it->second);
        plans_.erase(it);
        return plan;
    }

private:
    std::mutex mutex_;
    std::map<cufftHandle, std::shared_ptr<TransformPlan>> plans_;
    cufftHandle next_ = 1;
};

PlanTable& planTable()
{
    static PlanTable table;
    return table;
}

std::size_t complexBytes(cufftType type)
{
    switch (type) {
    case CUFFT_C2C: return 8;
    case CUFFT_Z2Z: return 16;
    default: return 0;
    }
}

cufftResult makePlan(cufftHandle* handle, std::vector<int> sizes, cufftType type, int batch)
{
    if (handle == nullptr) {
        return CUFFT_INVALID_VALUE;
    }
    const std::size_t elementBytes = complexBytes(type);
    if (elementBytes == 0) {
        return CUFFT_INVALID_TYPE;
    }
    if (batch <= 0) {
        return CUFFT_INVALID_SIZE;
    }
    // The whole batch has to fit the device's memory; sizes and batch are below 2^31 each, so
    // the product is computed in 128 bits.
    unsigned __int128 bytes = static_cast<unsigned __int128>(batch) * elementBytes;
    for (int n : sizes) {
        if (n <= 0) {
            return CUFFT_INVALID_SIZE;
        }
        bytes *= static_cast<unsigned>(n);
        if (bytes > (static_cast<unsigned __int128>(1) << 64)) {
            return CUFFT_ALLOC_FAILED;
        }
    }
    if (!libs::ensureRuntimeContext()) {
        return CUFFT_SETUP_FAILED;
    }
    if (bytes > libs::currentDeviceMemoryBytes()) {
        return CUFFT_ALLOC_FAILED;
    }
    std::unique_ptr<TransformPlan> plan;
    const cufftResult status =
        TransformPlan::create(type, sizes, batch, static_cast<std::uint64_t>(bytes), plan);
    if (status == CUFFT_SUCCESS) {
        *handle = planTable().add(std::move(plan));
    }
    return status;
}

cufftResult execute(cufftHandle handle, cufftType type, void* idata, void* odata, int direction)
{
    std::shared_ptr<TransformPlan> plan = planTable().find(handle);
    if (plan == nullptr) {
        return CUFFT_INVALID_PLAN;
    }
    if (plan->type() != type) {
        return CUFFT_INVALID_TYPE;
    }
    if (direction != CUFFT_FORWARD && direction != CUFFT_INVERSE) {
        return CUFFT_INVALID_VALUE;
    }
    void* in = libs::hostRange(idata, plan->bytes());
    void* out = idata == odata ? in : libs::hostRange(odata, plan->bytes());
    if (in == nullptr || out == nullptr) {
        return CUFFT_EXEC_FAILED;
    }
    if (out != in) {
        // An out-of-place transform is the in-place one on the output, filled with the input.
        std::memmove(out, in, plan->bytes());
    }
    return plan->execute(out, direction) ? CUFFT_SUCCESS : CUFFT_EXEC_FAILED;
}

}  // namespace
}  // namespace cudaemu::fft

using namespace cudaemu::fft;

// Each entry point answers an injected failure first.
#define CUFFT_ENTER() \
    if (const auto injected = static_cast<cufftResult>(cudaemu::libs::injectedFailure(__func__))) \
    return injected

extern "C" {

cufftResult cufftPlan1d(cufftHandle* plan, int nx, cufftType type, int batch)
{
    CUFFT_ENTER();
    return makePlan(plan, {nx}, type, batch);
}

cufftResult cufftPlanMany(cufftHandle* plan, int rank, int* n, int* inembed, int istride,
                          int idist, int* onembed, int ostride, int odist, cufftType type,
                          int batch)
{
    CUFFT_ENTER();
    // Only the contiguous layout exists, in which the distances are unused.
    if (rank < 1 || rank > 3 || n == nullptr) {
        return CUFFT_INVALID_VALUE;
    }
    if (inembed != nullptr || onembed != nullptr || istride != 1 || ostride != 1) {
        return CUFFT_INVALID_VALUE;
    }
    return makePlan(plan, std::vector<int>(n, n + rank), type, batch);
}

cufftResult cufftExecC2C(cufftHandle plan, cufftComplex* idata, cufftComplex* odata,
                         int direction)
{
    CUFFT_ENTER();
    return execute(plan, CUFFT_C2C, idata, odata, direction);
}

cufftResult cufftExecZ2Z(cufftHandle plan, cufftDoubleComplex* idata, cufftDoubleComplex* odata,
                         int direction)
{
    CUFFT_ENTER();
    return execute(plan, CUFFT_Z2Z, idata, odata, direction);
}

cufftResult cufftDestroy(cufftHandle plan)
{
    CUFFT_ENTER();
    return planTable().remove(plan) == nullptr ? CUFFT_INVALID_PLAN : CUFFT_SUCCESS;
}

}  // extern "C"
