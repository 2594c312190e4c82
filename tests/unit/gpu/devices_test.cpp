// Devices, the device manager and the property record on the emulated driver, with the three
// devices of threedevices_main.cpp.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capturedstdout.h"
#include "gpu/main/cudevice.h"
#include "gpu/main/devconnected.h"
#include "gpu/main/devptr.h"
#include "hosterror.h"
#include "hostutil.h"

using namespace Corvantis::GPU;

namespace {

using gputest::stdoutOf;

std::vector<double> rowValues(const qxArray* a)
{
    std::vector<double> v;
    for (size_t i = 0; i < qxGetNumberOfElements(a); ++i) {
        v.push_back(qxGetPr(a)[i]);
    }
    return v;
}

class DevicesTest : public ::testing::Test {
protected:
    gputest::QuietWarnings quiet;
};

// A record with the limits of an early device.
CuDevProps earlyDeviceLimits()
{
    CuDevProps p;
    p.maxThreadBlockSize = {512, 512, 64};
    p.maxGridSize = {65535, 65535};
    p.maxThreadsPerBlock = 512;
    p.sharedMemPerBlock = 16384;
    return p;
}

}  // namespace

TEST(LaunchLimits, BlockGridAndSharedMemory)
{
    const CuDevProps p = earlyDeviceLimits();
    struct Block {
        size_t x, y, z;
        bool valid;
    };
    const Block blocks[] = {{16, 16, 1, true},  {512, 1, 1, true},       {32, 32, 1, false},
                            {0, 1, 1, false},   {1, 1, 65, false},       {1, 513, 1, false},
                            {8, 8, 8, true},    {2147483648ull, 1, 1, false}};
    for (const Block& b : blocks) {
        EXPECT_EQ(isBlockSizeValid(p, b.x, b.y, b.z), b.valid) << b.x << "x" << b.y << "x" << b.z;
    }
    EXPECT_TRUE(isGridSizeValid(p, 0, 0));
    EXPECT_TRUE(isGridSizeValid(p, 65535, 65535));
    EXPECT_FALSE(isGridSizeValid(p, 65536, 1));
    EXPECT_FALSE(isGridSizeValid(p, 1, 65536));
    EXPECT_FALSE(isGridSizeValid(p, 4294967296ull, 1));
    EXPECT_TRUE(isSharedMemSizeValid(p, 16384));
    EXPECT_FALSE(isSharedMemSizeValid(p, 16385));
    EXPECT_FALSE(isSharedMemSizeValid(p, 2147483648ull));

    // Limits whose product does not fit an int still compare correctly.
    CuDevProps wide = p;
    wide.maxThreadBlockSize = {2147483647, 2147483647, 2147483647};
    wide.maxThreadsPerBlock = 1024;
    EXPECT_FALSE(isBlockSizeValid(wide, 65536, 65536, 1));
}

TEST(ComputeCapability, SupportAndDoubles)
{
    struct Row {
        int major, minor;
        bool supported, doubles;
    };
    const Row rows[] = {{1, 1, false, false}, {1, 2, false, false}, {1, 3, true, true},
                        {2, 0, true, true},   {7, 5, true, true}};
    for (const Row& r : rows) {
        CuDevProps p;
        p.ccMajor = r.major;
        p.ccMinor = r.minor;
        EXPECT_EQ(p.isComputeCapabilitySupported(), r.supported) << r.major << "." << r.minor;
        EXPECT_EQ(p.deviceSupportsDouble(), r.doubles) << r.major << "." << r.minor;
    }
}

TEST_F(DevicesTest, PropertiesOfConfiguredDevices)
{
    CuDevMgr& mgr = CuDevMgr::getInstance();
    EXPECT_EQ(mgr.numDevices(), 3);
    boost::shared_ptr<CuDev> current = mgr.getCurrentDev();
    const uint64_t dims[] = {4};
    boost::shared_ptr<DevPtr> array = DevPtr::build(1, dims, qxINT32_CLASS, qxREAL, current);

    const CuDevProps beta = mgr.getDevProps(2);
    EXPECT_EQ(beta.name, "Beta");
    EXPECT_EQ(beta.index, 2);
    EXPECT_EQ(beta.ccMajor, 2);
    EXPECT_EQ(beta.ccMinor, 0);
    EXPECT_EQ(beta.driverVersion, 3010);
    EXPECT_DOUBLE_EQ(beta.driverVersionNumber, 3.1);
    EXPECT_EQ(beta.totalMemory, 64u * 1024 * 1024);
    EXPECT_EQ(beta.maxThreadsPerBlock, 512);
    EXPECT_EQ(beta.maxThreadBlockSize, (std::vector<int>{512, 512, 64}));
    EXPECT_EQ(beta.maxGridSize, (std::vector<int>{65535, 65535}));
    EXPECT_EQ(beta.sharedMemPerBlock, 16384);
    EXPECT_EQ(beta.multiprocessorCount, 14);
    EXPECT_EQ(beta.simdWidth, 32);
    EXPECT_FALSE(beta.gpuOverlap);
    EXPECT_TRUE(beta.kernelExecTimeout);

    // The current device and its arrays are untouched.
    EXPECT_EQ(mgr.getCurrentDev(), current);
    EXPECT_TRUE(array->isValid());
    EXPECT_EQ(current->getDeviceProps().name, "Alpha");

    EXPECT_HOST_ERROR(mgr.getDevProps(0), "zephyrix:gpu:InvalidDeviceID",
                      "Invalid CUDA device id: 0. Select a device id from the range 1:3");
    EXPECT_HOST_ERROR(mgr.selectDev(4), "zephyrix:gpu:InvalidDeviceID",
                      "Invalid CUDA device id: 4. Select a device id from the range 1:3");
    EXPECT_TRUE(current->isValid()) << "a refused index leaves the current device alone";
}

TEST_F(DevicesTest, PropertyStructFieldsInOrder)
{
    const CuDevProps beta = CuDevMgr::getInstance().getDevProps(2);
    qxArray* s = devicePropsToStruct(beta);
    const char* expected[] = {"DeviceName",        "DeviceIndex",          "ComputeCapability",
                              "DeviceSupportsDouble", "DriverVersion",     "MaxThreadsPerBlock",
                              "MaxShmemPerBlock",  "MaxThreadBlockSize",   "MaxGridSize",
                              "SIMDWidth",         "TotalMemory",          "MultiprocessorCount",
                              "GPUOverlapsTransfers", "KernelExecutionTimeout", "DeviceSupported"};
    ASSERT_EQ(qxGetNumberOfFields(s), 15);
    for (int i = 0; i < 15; ++i) {
        EXPECT_STREQ(qxGetFieldNameByNumber(s, i), expected[i]);
    }
    const auto field = [s](const char* name) { return qxGetField_730(s, 0, name); };
    EXPECT_EQ(qxArrayToStdString(field("DeviceName")), "Beta");
    EXPECT_EQ(qxGetScalar(field("DeviceIndex")), 2);
    EXPECT_EQ(qxArrayToStdString(field("ComputeCapability")), "2.0");
    EXPECT_TRUE(qxIsLogical(field("DeviceSupportsDouble")));
    EXPECT_EQ(qxGetScalar(field("DeviceSupportsDouble")), 1);
    EXPECT_DOUBLE_EQ(qxGetScalar(field("DriverVersion")), 3.1);
    EXPECT_EQ(qxGetScalar(field("MaxThreadsPerBlock")), 512);
    EXPECT_EQ(qxGetScalar(field("MaxShmemPerBlock")), 16384);
    EXPECT_EQ(rowValues(field("MaxThreadBlockSize")), (std::vector<double>{512, 512, 64}));
    EXPECT_EQ(qxGetM(field("MaxThreadBlockSize")), 1u);
    EXPECT_EQ(rowValues(field("MaxGridSize")), (std::vector<double>{65535, 65535}));
    EXPECT_EQ(qxGetScalar(field("SIMDWidth")), 32);
    EXPECT_EQ(qxGetScalar(field("TotalMemory")), 67108864);
    EXPECT_EQ(qxGetScalar(field("MultiprocessorCount")), 14);
    EXPECT_TRUE(qxIsLogical(field("GPUOverlapsTransfers")));
    EXPECT_EQ(qxGetScalar(field("GPUOverlapsTransfers")), 0);
    EXPECT_EQ(qxGetScalar(field("KernelExecutionTimeout")), 1);
    EXPECT_EQ(qxGetScalar(field("DeviceSupported")), 1);
    qxDestroyArray(s);

    std::vector<int> values = {3, 1, 4};
    qxArray* row = intVectorToDoubleRow(values);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(rowValues(row), (std::vector<double>{3, 1, 4}));
    qxDestroyArray(row);
}

TEST_F(DevicesTest, TextDumps)
{
    const CuDevProps beta = CuDevMgr::getInstance().getDevProps(2);
    EXPECT_EQ(stdoutOf([&] { printDeviceProps(beta); }),
              "Device name:            Beta\n"
              "Device index:           2\n"
              "Compute capability:     2.0\n"
              "Driver version:         3010\n"
              "Driver CUDA version:    3.1\n"
              "Max threads per block:  512\n"
              "Shared mem per block:   16384\n"
              "SIMD width:             32\n"
              "Total device memory:    67108864\n"
              "Multiprocessor count:   14\n"
              "GPU overlaps transfers: false\n"
              "Kernel exec timeout:    true\n");

    boost::shared_ptr<CuDev> dev = CuDevMgr::getInstance().selectDev(2);
    const uint64_t dims[] = {2, 3};
    boost::shared_ptr<DevPtr> p = DevPtr::build(2, dims, qxSINGLE_CLASS, qxCOMPLEX, dev);
    std::ostringstream address;
    address << reinterpret_cast<void*>(static_cast<uintptr_t>(p->ptr()));
    const std::string dump = stdoutOf([&] { dev->debug(); });
    const std::string expectedArray = "Pointer[" + std::to_string(p->getKey()) +
                                      "]: \n"
                                      "  Pointer:   " + address.str() + "\n"
                                      "  Bytes:     48\n"
                                      "  qxClassID: 7\n"
                                      "  Complex:   complex\n"
                                      "  NDims:     2\n"
                                      "  Dims:      [2x3]\n";
    EXPECT_EQ(dump.rfind("Device: \nDevice name:            Beta\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("Kernel exec timeout:    true\nDevPointers: \n" + expectedArray),
              std::string::npos)
        << dump;
}

TEST_F(DevicesTest, SelectingInvalidatesEvenTheSameIndex)
{
    CuDevMgr& mgr = CuDevMgr::getInstance();
    boost::shared_ptr<CuDev> first = mgr.getCurrentDev();
    const uint64_t dims[] = {3};
    boost::shared_ptr<DevPtr> array = DevPtr::build(1, dims, qxDOUBLE_CLASS, qxREAL, first);
    boost::shared_ptr<CuDev> again = mgr.selectDev(first->getDeviceProps().index);
    EXPECT_NE(again, first);
    EXPECT_FALSE(first->isValid());
    EXPECT_TRUE(again->isValid());
    EXPECT_EQ(mgr.getCurrentDev(), again);
    EXPECT_HOST_ERROR(array->clone(), "zephyrix:gpu:NoDevice",
                      "The device being used is no longer current.");

    boost::shared_ptr<CuDev> beta = mgr.selectDev(2);
    EXPECT_EQ(beta->getDeviceProps().name, "Beta");
    EXPECT_FALSE(again->isValid());
    EXPECT_GT(beta->getFreeMemory(), 0u);
    EXPECT_LE(beta->getFreeMemory(), 64u * 1024 * 1024);
}

TEST_F(DevicesTest, WeakLinksLockEmptyOnceTheDeviceIsGone)
{
    CuDevMgr& mgr = CuDevMgr::getInstance();
    DevConnected link(mgr.getCurrentDev());
    EXPECT_TRUE(link.isDeviceValid());
    mgr.selectDev(1);  // the manager was the only owner of the old device
    EXPECT_FALSE(link.lockDevice());
    EXPECT_FALSE(link.isDeviceValid());
    EXPECT_HOST_ERROR(link.getDevice(), "zephyrix:gpu:NoDevice",
                      "The device being used is no longer current.");

    DevConnected current(mgr.getCurrentDev());
    current.setNoDevice();
    EXPECT_FALSE(current.lockDevice());
    EXPECT_HOST_ERROR(current.getDevice(), "zephyrix:gpu:NoDevice",
                      "The device being used is no longer current.");
    EXPECT_TRUE(mgr.getCurrentDev()->isValid());
}

TEST_F(DevicesTest, HolderKeepsTheCurrentDevice)
{
    CuDevHolder holder;
    EXPECT_EQ(holder.getDevPtr(), CuDevMgr::getInstance().getCurrentDev());
    CuDevHolder copy = holder;
    EXPECT_EQ(&copy.getDev(), &holder.getDev());
    CuDevMgr::getInstance().selectDev(2);
    EXPECT_NE(holder.getDevPtr(), CuDevMgr::getInstance().getCurrentDev());
    EXPECT_FALSE(holder.getDev().isValid()) << "held, but invalidated by the selection";
}

TEST_F(DevicesTest, UnsupportedDeviceStaysCurrentButRefusesUse)
{
    CuDevMgr& mgr = CuDevMgr::getInstance();
    boost::shared_ptr<CuDev> old = mgr.selectDev(3);
    EXPECT_EQ(qxhost::lastWarning().identifier, "zephyrix:gpu:DeviceCapability");
    EXPECT_EQ(qxhost::lastWarning().message,
              "The device selected (device 3, \"Old\") does not have sufficient compute "
              "capability to be used. Compute capability 1.3 (or greater) is required, the "
              "selected device has compute capability 1.1.");
    EXPECT_EQ(mgr.getCurrentDev(), old);
    EXPECT_EQ(old->getDeviceProps().index, 3);
    EXPECT_FALSE(old->isSupported());
    EXPECT_FALSE(old->isValid());

    const uint64_t dims[] = {2};
    EXPECT_HOST_ERROR(DevPtr::build(1, dims, qxSINGLE_CLASS, qxREAL, old), "zephyrix:gpu:NoDevice",
                      "The device you have selected is not supported for use.");
    qxArray* text = qxCreateString("x");
    EXPECT_HOST_ERROR(DevPtr::build(text, true, old), "zephyrix:gpu:NoDevice",
                      "The device you have selected is not supported for use.");
    qxDestroyArray(text);

    boost::shared_ptr<CuDev> back = mgr.selectDev(1);
    EXPECT_TRUE(back->isValid());
    boost::shared_ptr<DevPtr> p = DevPtr::build(1, dims, qxSINGLE_CLASS, qxREAL, back);
    EXPECT_TRUE(p->isValid());
}
