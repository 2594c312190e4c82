#include "platform_fixture.h"

#include <cstdlib>

#include "cudaemu_testing.h"

namespace {

void setOrUnset(const char* name, const char* value)
{
    if (value == nullptr)
        unsetenv(name);
    else
        setenv(name, value, 1);
}

}  // namespace

void EmulatedPlatform::configure(const char* devices, const char* failures, const char* version)
{
    setOrUnset("CUDAEMU_DEVICES", devices);
    setOrUnset("CUDAEMU_FAIL", failures);
    setOrUnset("CUDAEMU_DRIVER_VERSION", version);
    cudaemuResetPlatform();
}

void EmulatedPlatform::openRuntimeContext(int ordinal)
{
    ASSERT_EQ(cudaSetDevice(ordinal), cudaSuccess);
    ASSERT_EQ(cudaThreadSynchronize(), cudaSuccess);
    ASSERT_EQ(cuInit(0), CUDA_SUCCESS);
}
