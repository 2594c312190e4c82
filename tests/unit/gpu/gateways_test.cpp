// The module's entry points and builtin gateways, called as the host calls them, with the
// three devices of threedevices_main.cpp.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/main/cudevice.h"
#include "hosterror.h"
#include "qcos.h"

using Gateway = void (*)(int, qxArray*[], int, const qxArray*[]);
extern "C" {
void QVInitialize_gpu();
const Gateway* QueryQVFcns_gpu();
const void* QueryQVFcnTable_gpu();
}

namespace {

enum GatewayIndex { DebugDump, SetTrace, Properties, Select, CurrentIndex, FreeMemory, Count,
                    Feval, CTypeSize, DeepCopy };

struct Call {
    std::vector<qxArray*> out = std::vector<qxArray*>(4, nullptr);
    ~Call()
    {
        for (qxArray* a : out) {
            qxDestroyArray(a);
        }
    }
};

// Calls gateway g with nlhs outputs and the inputs (which the call takes over).
void call(int g, Call& c, int nlhs, std::vector<qxArray*> inputs)
{
    std::vector<const qxArray*> in(inputs.begin(), inputs.end());
    struct Inputs {
        std::vector<qxArray*>& a;
        ~Inputs()
        {
            for (qxArray* x : a) {
                qxDestroyArray(x);
            }
        }
    } owner{inputs};
    QueryQVFcns_gpu()[g](nlhs, c.out.data(), static_cast<int>(in.size()), in.data());
}

const char* tooManyOutputs = "Too many output arguments.";
const char* tooManyInputs = "Too many input arguments.";
const char* tooFewInputs = "Not enough input arguments.";

}  // namespace

TEST(EntryPoints, TableAndRecord)
{
    const Gateway* table = QueryQVFcns_gpu();
    for (int i = 0; i < 10; ++i) {
        EXPECT_NE(table[i], nullptr) << i;
    }
    EXPECT_EQ(table[10], nullptr);
    const uint64_t* record = static_cast<const uint64_t*>(QueryQVFcnTable_gpu());
    EXPECT_EQ(record[0], reinterpret_cast<uint64_t>(table));
    EXPECT_LE(record[1], 0xffffffffull);
    EXPECT_GT(record[2], 1500000000ull) << "build time stamp in seconds since 1970";
    EXPECT_LE(record[2], 0xffffffffull);
    EXPECT_EQ(record[3], 10u);
}

TEST(EntryPoints, InitializeRegistersPackagesOnce)
{
    EXPECT_EQ(qcos::COSPackage::getPackage("zephyrix.gpu"), nullptr);
    QVInitialize_gpu();
    qcos::COSPackage* gpu = qcos::COSPackage::getPackage("zephyrix.gpu");
    ASSERT_NE(gpu, nullptr);
    ASSERT_NE(gpu->getParent(), nullptr);
    EXPECT_STREQ(gpu->getParent()->getName(), "zephyrix");
    EXPECT_STREQ(gpu->getPackageInfo()->getName(), "gpu");
    QVInitialize_gpu();
    EXPECT_EQ(qcos::COSPackage::getPackage("zephyrix.gpu"), gpu);
    EXPECT_EQ(gpu->getParent()->subPackages().size(), 1u);
}

TEST(Gateways, CountErrorsInOrder)
{
    Call c;
    // Too many outputs is checked before the inputs.
    EXPECT_HOST_ERROR(call(SetTrace, c, 2, {}), "Quivex:maxlhs", tooManyOutputs);
    EXPECT_HOST_ERROR(call(SetTrace, c, 1, {qxCreateDoubleScalar(1), qxCreateDoubleScalar(1)}),
                      "Quivex:maxrhs", tooManyInputs);
    EXPECT_HOST_ERROR(call(SetTrace, c, 1, {}), "Quivex:minrhs", tooFewInputs);
    EXPECT_HOST_ERROR(call(Select, c, 1, {qxCreateDoubleScalar(1)}), "Quivex:maxlhs",
                      tooManyOutputs);
    EXPECT_HOST_ERROR(call(Count, c, 0, {qxCreateDoubleScalar(1)}), "Quivex:maxrhs",
                      tooManyInputs);
    EXPECT_HOST_ERROR(call(DebugDump, c, 1, {}), "Quivex:maxlhs", tooManyOutputs);
    EXPECT_HOST_ERROR(call(CTypeSize, c, 1, {}), "Quivex:minrhs", tooFewInputs);
    EXPECT_HOST_ERROR(call(Properties, c, 2, {}), "Quivex:maxlhs", tooManyOutputs);
}

TEST(Gateways, TraceSwitchReturnsThePreviousSetting)
{
    const struct {
        double input;
        bool previous;
    } steps[] = {{1, false}, {1, true}, {0, true}, {NAN, false}, {0, true}};
    for (const auto& step : steps) {
        Call c;
        call(SetTrace, c, 1, {qxCreateDoubleScalar(step.input)});
        ASSERT_NE(c.out[0], nullptr);
        EXPECT_TRUE(qxIsLogical(c.out[0]));
        EXPECT_EQ(qxGetScalar(c.out[0]) != 0, step.previous) << step.input;
    }
}

TEST(Gateways, DeviceQueriesAndSelection)
{
    Call count, index, props, freeMem, after;
    call(Count, count, 1, {});
    EXPECT_EQ(qxGetScalar(count.out[0]), 3);
    call(CurrentIndex, index, 0, {});
    EXPECT_EQ(qxGetScalar(index.out[0]), 1);

    boost::shared_ptr<Corvantis::GPU::CuDev> current =
        Corvantis::GPU::CuDevMgr::getInstance().getCurrentDev();
    call(Properties, props, 1, {qxCreateDoubleScalar(2.0)});
    EXPECT_EQ(qxArrayToStdString(qxGetField_730(props.out[0], 0, "DeviceName")), "Beta");
    EXPECT_EQ(Corvantis::GPU::CuDevMgr::getInstance().getCurrentDev(), current);
    EXPECT_TRUE(current->isValid());

    call(FreeMemory, freeMem, 1, {});
    EXPECT_EQ(qxGetScalar(freeMem.out[0]), 1073741824.0);

    Call none;
    EXPECT_HOST_ERROR(call(Select, none, 0, {qxCreateDoubleScalar(1.5)}),
                      "zephyrix:gpu:SelectDevice", "The input argument must be an integer");
    EXPECT_HOST_ERROR(call(Properties, none, 1, {qxCreateDoubleMatrix_730(1, 2, qxREAL)}),
                      "zephyrix:gpu:DeviceProperties", "The input argument must be an integer");
    EXPECT_HOST_ERROR(call(Select, none, 0, {qxCreateDoubleScalar(1e10)}),
                      "zephyrix:gpu:InvalidDeviceID",
                      "Invalid CUDA device id: 2147483647. Select a device id from the range 1:3");
    EXPECT_HOST_ERROR(call(Properties, none, 1, {qxCreateDoubleScalar(-1e10)}),
                      "zephyrix:gpu:InvalidDeviceID",
                      "Invalid CUDA device id: -2147483648. Select a device id from the range 1:3");

    call(Select, none, 0, {qxCreateDoubleScalar(2)});
    EXPECT_FALSE(current->isValid());
    call(CurrentIndex, after, 1, {});
    EXPECT_EQ(qxGetScalar(after.out[0]), 2);
}

TEST(Gateways, CTypeSizeAndDeepCopy)
{
    Call f2, d2;
    call(CTypeSize, f2, 1, {qxCreateString("float2")});
    EXPECT_EQ(qxGetScalar(f2.out[0]), 8);
    call(CTypeSize, d2, 1, {qxCreateString("double2")});
    EXPECT_EQ(qxGetScalar(d2.out[0]), 16);
    Call bad;
    EXPECT_HOST_ERROR(call(CTypeSize, bad, 1, {qxCreateString("float")}), "zephyrix:gpu:BadType",
                      "Unknown C type name: float.");

    Call copies;
    call(DeepCopy, copies, 2, {qxCreateDoubleScalar(1), qxCreateString("ab"),
                               qxCreateDoubleScalar(3)});
    ASSERT_NE(copies.out[0], nullptr);
    EXPECT_EQ(qxGetScalar(copies.out[0]), 1);
    EXPECT_EQ(qxArrayToStdString(copies.out[1]), "ab");
    EXPECT_EQ(copies.out[2], nullptr);
    Call noOutputs;
    call(DeepCopy, noOutputs, 0, {qxCreateDoubleScalar(1)});
    EXPECT_EQ(noOutputs.out[0], nullptr);
}
