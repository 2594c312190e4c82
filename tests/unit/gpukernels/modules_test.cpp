// Modules and the per-device module cache on the emulated device.
#include <string>

#include <gtest/gtest.h>

#include "devicetest.h"
#include "gpu/main/kernelcall.h"
#include "gpu/main/kernelidentifier.h"
#include "gpu/main/module.h"
#include "gpu/main/modulestore.h"
#include "hosterror.h"

using namespace Corvantis::GPU;
using namespace gpukernelstest;
using gputest::catchHostError;
using gputest::RaisedError;

namespace {

const std::string userPtx =
    ".version 7.0\n.target sm_75\n.address_size 64\n"
    ".visible .entry empty()\n{\n    ret;\n}\n";

const std::string compileErrorPrefix =
    "An error occurred during PTX compilation of <image>.\nThe information log was:\n";

Registry::KernelIdentifier id(const char* text)
{
    return Registry::KernelIdentifier(text);
}

std::string storeDump(ModuleStore* store)
{
    return stdoutOf([&] { store->debug(); });
}

}  // namespace

TEST(ModuleStore, UserPtxIsSharedWhileHeldAndCompiledAgainAfter)
{
    const auto device = freshDevice();
    ModuleStore* store = device->getModuleStore();
    EXPECT_EQ(store, device->getModuleStore());

    auto first = store->loadModulePtrFromImage(userPtx);
    auto second = store->loadModulePtrFromImage(userPtx);
    EXPECT_EQ(first, second);
    EXPECT_EQ(storeDump(store),
              "Modules: \n Handle: 0\n  Module loaded from image\n  Error flag found: 0\n");
    // The device's dump shows the cache.
    EXPECT_NE(stdoutOf([&] { device->debug(); }).find("Modules: \n Handle: 0\n"),
              std::string::npos);

    first.reset();
    second.reset();
    EXPECT_EQ(storeDump(store), "Modules: \n");
    auto third = store->loadModulePtrFromImage(userPtx);
    third->getFunction("empty");
    EXPECT_EQ(storeDump(store), "Modules: \n Handle: 1\n  Module loaded from image\n"
                                "  Function: 'empty'\n  Error flag found: 0\n");
}

TEST(ModuleStore, CompileFailureReportsLogsAndUsesUpAHandle)
{
    const auto device = freshDevice();
    ModuleStore* store = device->getModuleStore();
    const RaisedError e = catchHostError([&] { store->loadModulePtrFromImage(".version 7.0\nbad"); });
    ASSERT_TRUE(e.raised);
    EXPECT_EQ(e.id, "zephyrix:gpu:CompilationError");
    EXPECT_EQ(e.message.rfind(compileErrorPrefix, 0), 0u) << e.message;
    const std::string suffix = "\nThe CUDA error code was: CUDA_ERROR_INVALID_IMAGE.";
    ASSERT_GT(e.message.size(), suffix.size());
    EXPECT_EQ(e.message.substr(e.message.size() - suffix.size()), suffix) << e.message;
    const size_t errorLog = e.message.find("\nThe error log was:\n");
    ASSERT_NE(errorLog, std::string::npos);
    // The driver's error log names the line.
    EXPECT_NE(e.message.find("line 2", errorLog), std::string::npos) << e.message;

    const auto module = store->loadModulePtrFromImage(userPtx);
    EXPECT_EQ(storeDump(store).rfind("Modules: \n Handle: 1\n", 0), 0u) << storeDump(store);
}

TEST(ModuleStore, LogSlotsTheDriverLeavesAloneShowTheResetText)
{
    ModuleStore* store = currentDevice()->getModuleStore();
    const InjectedFailure failure("cuModuleLoadDataEx=209");
    EXPECT_HOST_ERROR(store->loadModulePtrFromImage(userPtx + "// another text\n"),
                      "zephyrix:gpu:CompilationError",
                      compileErrorPrefix + "<No information>\nThe error log was:\n<No information>\n"
                                           "The CUDA error code was: CUDA_ERROR_NO_BINARY_FOR_GPU.");
}

TEST(ModuleStore, BuiltinKernelsShareOneModulePerImage)
{
    const auto device = freshDevice();
    ModuleStore* store = device->getModuleStore();
    const auto oneD = store->getAndCacheModule(id("record1d,double"));
    EXPECT_EQ(oneD, store->getAndCacheModule(id("record2d,double")));
    EXPECT_NE(oneD, store->getAndCacheModule(id("setstatus")));
    EXPECT_EQ(storeDump(store),
              "Modules: \n Handle: 0\n  Module loaded from image\n  Error flag found: 0\n"
              " Handle: 1\n  Module loaded from image\n  Error flag found: 1\n");
    EXPECT_NE(store->getFcnAndCacheRegisteredModule(id("record1d,double")), nullptr);
}

TEST(ModuleStore, UnregisteredIdentifierFailsOnEveryCall)
{
    ModuleStore* store = currentDevice()->getModuleStore();
    for (int i = 0; i < 2; ++i) {
        EXPECT_HOST_ERROR(store->getAndCacheModule(id("record1d,float")), "zephyrix:gpu:NoKernel",
                          "Internal error: no kernel was found for identifier \"record1d,float\".");
    }
}

TEST(ModuleStore, RegisteredImageThatDoesNotCompile)
{
    const RaisedError e = catchHostError([] { KernelCall call(currentDevice(), id("broken")); });
    EXPECT_EQ(e.id, "zephyrix:gpu:CompilationError");
    EXPECT_EQ(e.message.rfind(compileErrorPrefix, 0), 0u) << e.message;
}

TEST(ModuleStore, MissingEntryPoint)
{
    ModuleStore* store = currentDevice()->getModuleStore();
    EXPECT_HOST_ERROR(store->getFcnAndCacheRegisteredModule(id("absententry")),
                      "zephyrix:gpu:CUDAError",
                      "A CUDA error occurred: CUDA_ERROR_NOT_FOUND at line -1 of file absent_entry .");
}

TEST(ModuleStore, ClearAllCompilesBuiltinsAgain)
{
    const auto device = freshDevice();
    ModuleStore* store = device->getModuleStore();
    const auto before = store->getAndCacheModule(id("record1d,double"));
    device->clearAll();
    EXPECT_EQ(storeDump(store), "Modules: \n");
    const auto after = store->getAndCacheModule(id("record1d,double"));
    EXPECT_NE(before, after);
    EXPECT_EQ(storeDump(store).rfind("Modules: \n Handle: 1\n", 0), 0u);
}

TEST(ModuleStore, FailedUnloadWarnsAndForgetsTheModule)
{
    const auto device = freshDevice();
    ModuleStore* store = device->getModuleStore();
    auto module = store->loadModulePtrFromImage(userPtx);
    qxhost::setLastWarning("", "");
    {
        const InjectedFailure failure("cuModuleUnload=1");
        module.reset();
    }
    EXPECT_EQ(qxhost::lastWarning().identifier, "zephyrix:gpu:ModuleUnload");
    EXPECT_EQ(qxhost::lastWarning().message,
              "An error occurred during: unloading a module. The CUDA error was: "
              "CUDA_ERROR_INVALID_VALUE.");
    EXPECT_EQ(storeDump(store), "Modules: \n");
}

TEST(ModuleStore, FailedStatusGlobalLookup)
{
    ModuleStore* store = currentDevice()->getModuleStore();
    const InjectedFailure failure("cuModuleGetGlobal=1");
    EXPECT_HOST_ERROR(store->loadModulePtrFromImage(userPtx + "// lookup fails\n"),
                      "zephyrix:gpu:ErrorFlag",
                      "An error occurred during: finding the global error flag. The CUDA error was: "
                      "CUDA_ERROR_INVALID_VALUE.");
}

TEST(Module, RefusedAfterItsDeviceIsReplaced)
{
    const auto old = freshDevice();
    const auto module = old->getModuleStore()->getAndCacheModule(id("setstatus"));
    freshDevice();
    const char* stale = "The device being used is no longer current.";
    EXPECT_HOST_ERROR(module->getFunction("setstatus"), "zephyrix:gpu:NoDevice", stale);
    EXPECT_HOST_ERROR(module->clearErrorFlag(), "zephyrix:gpu:NoDevice", stale);
    EXPECT_HOST_ERROR(module->checkErrorFlag(), "zephyrix:gpu:NoDevice", stale);
    EXPECT_HOST_ERROR(KernelCall call(old, id("setstatus")), "zephyrix:gpu:NoDevice", stale);
}

TEST(ModuleStore, RefusedOnAnUnsupportedDevice)
{
    const auto old = CuDevMgr::getInstance().selectDev(3);
    EXPECT_HOST_ERROR(old->getModuleStore(), "zephyrix:gpu:NoDevice",
                      "The device you have selected is not supported for use.");
    freshDevice();
}
