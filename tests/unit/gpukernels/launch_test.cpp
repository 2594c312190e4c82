// Kernel calls on the emulated device: the parameter block, launch limits and the status
// protocol.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "devicetest.h"
#include "gpu/main/kernelcall.h"
#include "gpu/main/kernelidentifier.h"
#include "gpu/main/ptxerrorcodes.h"
#include "hosterror.h"

using namespace Corvantis::GPU;
using namespace gpukernelstest;

namespace {

Registry::KernelIdentifier id(const char* text)
{
    return Registry::KernelIdentifier(text);
}

const uint32_t untouched = 0xA5A5A5A5u;

// Launches setstatus with code on one thread; *seen gets the status the kernel found.
int launchSetStatus(uint32_t code, uint32_t* seen)
{
    const auto out = uploadU32({untouched});
    KernelCall call(currentDevice(), id("setstatus"));
    call.addScalarValue<uint32_t>(code);
    call.addDevPtr(out);
    const int status = call.launch(1, 1, 1, 1, 1, 0);
    *seen = download<uint32_t>(out)[0];
    return status;
}

}  // namespace

TEST(KernelCall, ScalarThenPointerIsPaddedToEight)
{
    const auto out = uploadU32({untouched, untouched});
    KernelCall call(currentDevice(), id("scalarfirst"));
    call.addScalarValue<uint32_t>(7);
    EXPECT_EQ(call.getParamOffset(), 4u);
    call.addDevPtr(out);
    EXPECT_EQ(call.getParamOffset(), 16u);
    call.addScalarValue<uint32_t>(9);
    EXPECT_EQ(call.getParamOffset(), 20u);
    EXPECT_EQ(call.launch(1, 1, 1, 1, 1, 0), kStatusSuccess);
    EXPECT_EQ(download<uint32_t>(out), (std::vector<uint32_t>{7, 9}));
}

TEST(KernelCall, PointerThenScalarMakesTwelveBytes)
{
    const auto out = uploadU32({untouched});
    KernelCall call(currentDevice(), id("pointerfirst"));
    call.addPointer(out->ptr());
    uint32_t value = 5;
    call.addScalar(&value, sizeof value, alignof(uint32_t));
    EXPECT_EQ(call.getParamOffset(), 12u);
    EXPECT_EQ(call.launch(1, 1, 1, 1, 1, 0), kStatusSuccess);
    EXPECT_EQ(download<uint32_t>(out)[0], 5u);
}

TEST(KernelCall, StatusGlobalIsResetBeforeEachLaunch)
{
    // Each launch finds 1000, whatever the one before it left.
    for (const uint32_t code : {1010u, 0u, 1021u, 999u, 0u}) {
        uint32_t seen = 0;
        EXPECT_EQ(launchSetStatus(code, &seen), code == 0 ? kStatusSuccess : static_cast<int>(code));
        EXPECT_EQ(seen, 1000u) << code;
    }
}

TEST(KernelCall, GlobalOfTheStatusNameButOtherSizeIsNoStatus)
{
    KernelCall call(currentDevice(), id("setwide"));
    call.addScalarValue<uint32_t>(1010);
    EXPECT_EQ(call.launch(1, 1, 1, 1, 1, 0), kStatusSuccess);
}

TEST(KernelCall, FailedStatusCopies)
{
    uint32_t seen = 0;
    // The upload of the output array goes through; clearing the status global fails.
    const InjectedFailure failure("cuMemcpyHtoD@1=1");
    EXPECT_HOST_ERROR(launchSetStatus(0, &seen), "zephyrix:gpu:MemCopy",
                      "An error occurred during: clearing the global error flag. The CUDA error "
                      "was: CUDA_ERROR_INVALID_VALUE.");
}

TEST(KernelCall, LaunchShapeOutsideTheDeviceLimits)
{
    const auto device = currentDevice();
    struct Case {
        uint64_t gridX, gridY, blockX, blockY, blockZ, shared;
        const char* id;
        const char* message;
    };
    const char* block = "The specified block size was invalid for this device.";
    const char* grid = "The specified grid size was invalid for this device.";
    const Case cases[] = {
        {1, 1, 0, 1, 1, 0, "zephyrix:gpu:InvalidBlockSize", block},
        {1, 1, 1, 0, 1, 0, "zephyrix:gpu:InvalidBlockSize", block},
        {1, 1, 1025, 1, 1, 0, "zephyrix:gpu:InvalidBlockSize", block},
        {1, 1, 2147483648ull, 1, 1, 0, "zephyrix:gpu:InvalidBlockSize", block},
        {65536, 1, 1, 1, 1, 0, "zephyrix:gpu:InvalidGridSize", grid},
        {1, 2147483648ull, 1, 1, 1, 0, "zephyrix:gpu:InvalidGridSize", grid},
        {1, 1, 1, 1, 1, 48 * 1024 + 1, "zephyrix:gpu:InvalidShmemAmount",
         "The specified shared memory amount was invalid for this device."},
        // A grid of 0 blocks passes the limits; the driver refuses it.
        {0, 1, 1, 1, 1, 0, "zephyrix:gpu:GridLaunch",
         "An error occurred during: launching a kernel. The CUDA error was: "
         "CUDA_ERROR_INVALID_VALUE."},
    };
    for (const Case& c : cases) {
        KernelCall call(device, id("setwide"));
        call.addScalarValue<uint32_t>(0);
        EXPECT_HOST_ERROR(call.launch(c.gridX, c.gridY, c.blockX, c.blockY, c.blockZ, c.shared),
                          c.id, c.message);
    }
}

TEST(KernelCall, ParameterErrors)
{
    const auto device = currentDevice();
    KernelCall call(device, id("setwide"));
    const uint64_t dims[] = {0, 3};
    const auto empty = DevPtr::build(2, dims, qxDOUBLE_CLASS, qxREAL, device);
    EXPECT_HOST_ERROR(call.addDevPtr(empty), "zephyrix:gpu:NullPointer",
                      "You cannot pass an empty array for kernel execution.");
    const uint32_t value = 0;
    // After one 4-byte value, these alignments put the next offset at 2^31 and at 2^20.
    call.addScalar(&value, sizeof value, 4);
    EXPECT_HOST_ERROR(call.addScalar(&value, sizeof value, 1ull << 31),
                      "zephyrix:gpu:InvalidElementCount", "Value out of range for element count.");
    // Beyond the driver's parameter buffer.
    KernelCall far(device, id("setwide"));
    far.addScalar(&value, sizeof value, 4);
    EXPECT_HOST_ERROR(far.addScalar(&value, sizeof value, 1ull << 20), "zephyrix:gpu:ParamSetv",
                      "An error occurred during: setting a scalar kernel parameter. The CUDA error "
                      "was: CUDA_ERROR_INVALID_VALUE.");
}

TEST(KernelCall, KeepsItsModuleAcrossAClearedCache)
{
    const auto device = currentDevice();
    const auto out = uploadU32({untouched});
    KernelCall call(device, id("pointerfirst"));
    device->clearAll();
    call.addDevPtr(out);
    call.addScalarValue<uint32_t>(42);
    EXPECT_EQ(call.launch(1, 1, 1, 1, 1, 0), kStatusSuccess);
    EXPECT_EQ(download<uint32_t>(out)[0], 42u);
}
