// Device memory for the library tests: buffers allocated in the runtime's context of the
// emulated platform and filled through the device's host mapping, and the device pointers the
// libraries take.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform.h"
#include "runtime_state.h"

namespace devlibs_test {

// A 32-bit device address widened to a typed pointer, as the module passes it.
using DeviceAddress = std::uint32_t;

template <typename T>
T* devicePointer(DeviceAddress address)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(address));
}

template <typename T>
class DeviceBuffer {
public:
    explicit DeviceBuffer(const std::vector<T>& values) : count_(values.size())
    {
        std::lock_guard lock(cudaemu::Platform::instance().mutex());
        EXPECT_EQ(cudaemu::runtimeContext(context_), cudaSuccess);
        address_ = DeviceAddress(context_->allocate(bytes()));
        EXPECT_NE(address_, 0u);
        std::memcpy(host(), values.data(), bytes());
    }
    ~DeviceBuffer()
    {
        std::lock_guard lock(cudaemu::Platform::instance().mutex());
        context_->release(address_);
    }
    DeviceBuffer(const DeviceBuffer&) = delete;
    DeviceBuffer& operator=(const DeviceBuffer&) = delete;

    // Device pointer of element i.
    T* ptr(std::size_t i = 0) const { return devicePointer<T>(address_ + unsigned(i * sizeof(T))); }
    DeviceAddress address() const { return address_; }

    std::vector<T> read() const
    {
        std::vector<T> values(count_);
        std::memcpy(values.data(), host(), bytes());
        return values;
    }

private:
    std::size_t bytes() const { return count_ * sizeof(T); }
    void* host() const { return context_->device().hostBase() + address_; }
    cudaemu::Context* context_ = nullptr;
    DeviceAddress address_ = 0;
    std::size_t count_;
};

// Every test runs in the runtime's context, made current by its first use.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cudaemu::Context* context = nullptr;
        ASSERT_EQ(cudaemu::runtimeContext(context), cudaSuccess);
    }
};

}  // namespace devlibs_test
