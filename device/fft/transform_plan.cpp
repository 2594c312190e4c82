#include "transform_plan.h"

#include <mutex>
#include <numeric>

#include "fftw_precision.h"

namespace cudaemu::fft {
namespace {

// FFTW's planner (plan creation and destruction) is not thread-safe; execution is.
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}

template <typename P>
class FftwTransformPlan final : public TransformPlan {
public:
    FftwTransformPlan(cufftType type, const std::vector<int>& sizes, int batch,
                      std::uint64_t bytes)
        : TransformPlan(type, bytes), sizes_(sizes), batch_(batch),
          distance_(std::accumulate(sizes.begin(), sizes.end(), 1, std::multiplies<int>()))
    {
    }

    ~FftwTransformPlan() override
    {
        std::lock_guard<std::mutex> lock(plannerMutex());
        for (Plans* set : {&aligned_, &unaligned_}) {
            for (typename P::Plan p : {set->forward, set->inverse}) {
                if (p != nullptr) {
                    P::destroy(p);
                }
            }
        }
    }

    // Plans for data aligned as FFTW's own allocations; the memory is only used for planning
    // (FFTW_ESTIMATE reads and writes none of it).
    cufftResult planAligned()
    {
        std::lock_guard<std::mutex> lock(plannerMutex());
        void* scratch = P::allocate(bytes());
        if (scratch == nullptr) {
            return CUFFT_ALLOC_FAILED;
        }
        alignment_ = P::alignmentOf(scratch);
        const bool ok = makePlans(aligned_, scratch, FFTW_ESTIMATE);
        P::release(scratch);
        return ok ? CUFFT_SUCCESS : CUFFT_INTERNAL_ERROR;
    }

    bool execute(void* data, int sign) override
    {
        const Plans* set = &aligned_;
        if (P::alignmentOf(data) != alignment_) {
            set = unalignedPlans();
            if (set == nullptr) {
                return false;
            }
        }
        P::execute(sign < 0 ? set->forward : set->inverse, static_cast<typename P::Complex*>(data));
        return true;
    }

private:
    struct Plans {
        typename P::Plan forward = nullptr;
        typename P::Plan inverse = nullptr;
    };

    bool makePlans(Plans& set, void* scratch, unsigned flags)
    {
        auto* data = static_cast<typename P::Complex*>(scratch);
        const int rank = int(sizes_.size());
        set.forward = P::planMany(rank, sizes_.data(), batch_, data, distance_, FFTW_FORWARD, flags);
        set.inverse = P::planMany(rank, sizes_.data(), batch_, data, distance_, FFTW_BACKWARD, flags);
        return set.forward != nullptr && set.inverse != nullptr;
    }

    // Made on first need: plans that accept any alignment, for data at an odd offset.
    const Plans* unalignedPlans()
    {
        std::lock_guard<std::mutex> lock(plannerMutex());
        if (unaligned_.forward == nullptr || unaligned_.inverse == nullptr) {
            void* scratch = P::allocate(bytes());
            if (scratch == nullptr) {
                return nullptr;
            }
            const bool ok = makePlans(unaligned_, scratch, FFTW_ESTIMATE | FFTW_UNALIGNED);
            P::release(scratch);
            if (!ok) {
                return nullptr;
            }
        }
        return &unaligned_;
    }

    std::vector<int> sizes_;
    int batch_;
    int distance_;
    int alignment_ = 0;
    Plans aligned_;
    Plans unaligned_;
};

template <typename P>
cufftResult createFor(cufftType type, const std::vector<int>& sizes, int batch,
                      std::uint64_t bytes, std::unique_ptr<TransformPlan>& plan)
{
    auto made = std::make_unique<FftwTransformPlan<P>>(type, sizes, batch, bytes);
    const cufftResult status = made->planAligned();
    if (status == CUFFT_SUCCESS) {
        plan = std::move(made);
    }
    return status;
}

}  // namespace

cufftResult TransformPlan::create(cufftType type, const std::vector<int>& sizes, int batch,
                                  std::uint64_t bytes, std::unique_ptr<TransformPlan>& plan)
{
    switch (type) {
    case CUFFT_C2C:
        return createFor<SinglePrecision>(type, sizes, batch, bytes, plan);
    case CUFFT_Z2Z:
        return createFor<DoublePrecision>(type, sizes, batch, bytes, plan);
    default:
        return CUFFT_INVALID_TYPE;
    }
}

}  // namespace cudaemu::fft
