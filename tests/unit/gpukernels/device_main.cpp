// Test main for the suites on the emulated device: the installation root holds the fixture
// kernel folder, and three devices exist: the first with an early device's grid limit, the
// third unsupported (compute capability 1.1).
#include <cstdlib>

#include <gtest/gtest.h>

#include "qx.h"
#include "services.h"

int main(int argc, char** argv)
{
    setenv("CUDAEMU_DEVICES", "name=Primary,grid=65535x65535x1;name=Second;name=Old,cc=1.1", 1);
    unsetenv("CUDAEMU_FAIL");
    qxhost::setQuivexRoot(GPUKERNELS_TEST_ROOT);
    qxhost::setWarningSink([](const std::string&, const std::string&) {});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
