// Test double for device memory: one reserved host region, a bump allocator handing out
// addresses with gaps between allocations, and typed upload/download helpers.
#pragma once

#include <ptx/engine.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace corpus {

class HostDeviceMemory final : public ptx::DeviceMemory {
public:
    HostDeviceMemory();
    ~HostDeviceMemory() override;
    HostDeviceMemory(const HostDeviceMemory&) = delete;
    HostDeviceMemory& operator=(const HostDeviceMemory&) = delete;

    uint8_t* hostBase() const override { return base_; }
    bool findAllocation(uint64_t addr, uint64_t& begin, uint64_t& end) const override;

    // A zero-filled block of bytes; throws when the region is full.
    uint64_t allocate(uint64_t bytes, uint64_t align = 256);

    // True when every byte outside the live allocations (up to the highest one) is still zero.
    bool gapsUntouched() const;

    template <typename T>
    uint64_t upload(const std::vector<T>& values)
    {
        uint64_t addr = allocate(values.size() * sizeof(T));
        std::memcpy(base_ + addr, values.data(), values.size() * sizeof(T));
        return addr;
    }

    template <typename T>
    uint64_t filled(size_t count, T value)
    {
        return upload(std::vector<T>(count, value));
    }

    template <typename T>
    std::vector<T> download(uint64_t addr, size_t count) const
    {
        std::vector<T> values(count);
        std::memcpy(values.data(), base_ + addr, count * sizeof(T));
        return values;
    }

    template <typename T>
    T read(uint64_t addr) const
    {
        T value;
        std::memcpy(&value, base_ + addr, sizeof(T));
        return value;
    }

    template <typename T>
    void write(uint64_t addr, T value)
    {
        std::memcpy(base_ + addr, &value, sizeof(T));
    }

private:
    struct Range {
        uint64_t begin, end;
    };
    uint8_t* base_ = nullptr;
    uint64_t next_;
    std::vector<Range> allocations_;  // ascending
};

}  // namespace corpus
