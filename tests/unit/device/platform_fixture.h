// A fresh emulated platform per test, configured through its environment settings.
#pragma once

#include <gtest/gtest.h>

#include "cuda_driver_api.h"
#include "cuda_runtime_api.h"

class EmulatedPlatform : public ::testing::Test {
protected:
    // Sets CUDAEMU_DEVICES, CUDAEMU_FAIL and CUDAEMU_DRIVER_VERSION (nullptr: unset) and starts
    // the platform afresh.
    static void configure(const char* devices, const char* failures = nullptr, const char* version = nullptr);

    void SetUp() override { configure(nullptr); }
    void TearDown() override { configure(nullptr); }

    // cuInit, then the runtime's context on device ordinal made current as the module does it.
    static void openRuntimeContext(int ordinal = 0);
};
