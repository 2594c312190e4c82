#include "corpus_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <stdexcept>

namespace corpus {

namespace {
// The whole 32-bit device address space is reserved; pages appear only when touched.
constexpr uint64_t regionBytes = uint64_t(1) << 32;
constexpr uint64_t firstAddress = 0x10000;  // nothing lives at or near address 0
constexpr uint64_t gapBytes = 256;          // untouched bytes between allocations
}  // namespace

HostDeviceMemory::HostDeviceMemory() : next_(firstAddress)
{
    void* p = mmap(nullptr, regionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("cannot reserve the device region");
    base_ = static_cast<uint8_t*>(p);
}

HostDeviceMemory::~HostDeviceMemory()
{
    munmap(base_, regionBytes);
}

bool HostDeviceMemory::findAllocation(uint64_t addr, uint64_t& begin, uint64_t& end) const
{
    auto it = std::upper_bound(allocations_.begin(), allocations_.end(), addr,
                               [](uint64_t a, const Range& r) { return a < r.begin; });
    if (it == allocations_.begin()) return false;
    --it;
    if (addr >= it->end) return false;
    begin = it->begin;
    end = it->end;
    return true;
}

uint64_t HostDeviceMemory::allocate(uint64_t bytes, uint64_t align)
{
    if (align == 0 || (align & (align - 1)) != 0) throw std::invalid_argument("alignment must be a power of two");
    uint64_t begin = (next_ + align - 1) & ~(align - 1);
    uint64_t size = std::max<uint64_t>(bytes, 1);
    if (begin + size + gapBytes > regionBytes) throw std::runtime_error("device region full");
    allocations_.push_back({begin, begin + size});
    next_ = begin + size + gapBytes;
    return begin;
}

bool HostDeviceMemory::gapsUntouched() const
{
    uint64_t from = 0;
    for (const Range& r : allocations_) {
        if (std::any_of(base_ + from, base_ + r.begin, [](uint8_t b) { return b != 0; })) return false;
        from = r.end;
    }
    return std::all_of(base_ + from, base_ + next_, [](uint8_t b) { return b == 0; });
}

}  // namespace corpus
