// Test main: the build tree is the installation root (its kernel folder is the staged one) and
// the emulated platform has its one default device.
#include <cstdlib>

#include <gtest/gtest.h>

#include "qx.h"
#include "services.h"

int main(int argc, char** argv)
{
    unsetenv("CUDAEMU_DEVICES");
    unsetenv("CUDAEMU_FAIL");
    qxhost::setQuivexRoot(KERNELWALK_ROOT);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
