// Test main for the device suites: three emulated devices, set before the driver first reads
// its device setting.
//   1 "Alpha": the default device (cc 7.5, 1 GiB)
//   2 "Beta":  cc 2.0, 64 MiB, early-device limits, no transfer overlap, execution timeout
//   3 "Old":   cc 1.1, not supported
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    setenv("CUDAEMU_DEVICES",
           "name=Alpha;"
           "name=Beta,cc=2.0,mem=64M,threads=512,block=512x512x64,grid=65535x65535x1,"
           "shared=16K,sms=14,overlap=0,timeout=1;"
           "name=Old,cc=1.1",
           1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
