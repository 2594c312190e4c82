#include "cudaemu_testing.h"

#include "platform.h"

extern "C" void cudaemuResetPlatform(void)
{
    cudaemu::Platform& p = cudaemu::Platform::instance();
    std::lock_guard lock(p.mutex());
    p.reset();
}

extern "C" int cudaemuReloadFailureSetting(void)
{
    cudaemu::Platform& p = cudaemu::Platform::instance();
    std::lock_guard lock(p.mutex());
    return p.reloadFailureSetting() ? 0 : -1;
}
