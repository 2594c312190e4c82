// Driver and library failures injected through the emulated platform's CUDAEMU_FAIL setting.
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

#include "cudaemu_testing.h"

namespace gputest {

// Injects the failures of the setting for the life of the object; none afterwards.
class InjectedFailure {
public:
    explicit InjectedFailure(const char* setting)
    {
        setenv("CUDAEMU_FAIL", setting, 1);
        EXPECT_EQ(cudaemuReloadFailureSetting(), 0) << setting;
    }
    ~InjectedFailure()
    {
        unsetenv("CUDAEMU_FAIL");
        cudaemuReloadFailureSetting();
    }
    InjectedFailure(const InjectedFailure&) = delete;
    InjectedFailure& operator=(const InjectedFailure&) = delete;
};

}  // namespace gputest
