#include "device.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace cudaemu {

namespace {

// Twice the memory where 32-bit addresses allow it, so that allocations can keep guards; the
// region is reserved without backing, so the unused half costs nothing.
uint64_t addressRange(uint64_t memoryBytes)
{
    uint64_t limit = kMaxDeviceMemory / kAllocationGranule * kAllocationGranule;
    return std::min(2 * memoryBytes, limit);
}

}  // namespace

Device::Device(int ordinal, DeviceSpec spec)
    : ordinal_(ordinal),
      spec_(std::move(spec)),
      mappedBytes_(kFirstDeviceAddress + addressRange(spec_.memoryBytes)),
      allocator_(kFirstDeviceAddress, spec_.memoryBytes, addressRange(spec_.memoryBytes))
{
    void* p = mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        throw std::runtime_error("cannot reserve " + std::to_string(mappedBytes_) +
                                 " bytes of device memory: " + std::strerror(errno));
    base_ = static_cast<uint8_t*>(p);
}

Device::~Device()
{
    munmap(base_, mappedBytes_);
}

uint8_t* Device::hostRange(uint64_t addr, uint64_t bytes, uint64_t owner) const
{
    const DeviceAllocator::Allocation* a = allocator_.find(addr);
    if (a == nullptr || a->owner != owner || bytes > a->begin + a->size - addr)
        return nullptr;
    return base_ + addr;
}

}  // namespace cudaemu
