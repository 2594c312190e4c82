// One emulated device: its description, its memory (one reserved host region; device address a
// lives at hostBase() + a) and the allocator of that memory.
#pragma once

#include <cstdint>

#include "device_allocator.h"
#include "device_spec.h"

namespace cudaemu {

class Device {
public:
    // Reserves the memory region; throws std::runtime_error when the host refuses it.
    Device(int ordinal, DeviceSpec spec);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    int ordinal() const { return ordinal_; }
    const DeviceSpec& spec() const { return spec_; }
    uint8_t* hostBase() const { return base_; }
    DeviceAllocator& allocator() { return allocator_; }
    const DeviceAllocator& allocator() const { return allocator_; }

    // Host pointer of [addr, addr + bytes) when the whole range lies in one live allocation of
    // the context owner; nullptr otherwise. bytes 0 needs addr inside such an allocation.
    uint8_t* hostRange(uint64_t addr, uint64_t bytes, uint64_t owner) const;

private:
    int ordinal_;
    DeviceSpec spec_;
    uint8_t* base_ = nullptr;
    uint64_t mappedBytes_ = 0;
    DeviceAllocator allocator_;
};

}  // namespace cudaemu
