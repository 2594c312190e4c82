// A gather whose split reports a status: the error comes after both host planes were written.
// The kernel folder here holds the built-in "complex" image and a "decomplex" image that splits
// and then reports status 1020.
#include <filesystem>

#include <gtest/gtest.h>

#include "devicearrays.h"
#include "gpu/main/devmethods.h"
#include "hosterror.h"
#include "main/devicememory.h"
#include "services.h"

using namespace Corvantis::GPU;
using namespace gputest;

namespace {

void makeKernelFolder()
{
    namespace fs = std::filesystem;
    const fs::path root = FAULTY_ROOT;
    const fs::path folder = root / "toolbox/brixtone/gpu/ptx" / svArch();
    fs::remove_all(root);
    fs::create_directories(folder);
    fs::copy_file(fs::path(FIXTURE_DIR) / "registry", folder / "registry");
    fs::copy_file(fs::path(FIXTURE_DIR) / "decomplex_status.ptx", folder / "decomplex_status.ptx");
    fs::copy_file(fs::path(BUILTIN_KERNEL_DIR) / "complex.ptx", folder / "complex.ptx");
    qxhost::setQuivexRoot(root.string());
}

}  // namespace

TEST(FaultySplit, GatherRaisesAfterBothPlanesWereWritten)
{
    makeKernelFolder();
    const std::vector<Element> values = {{1.5, -2}, {3, 4.25}, {-0.0L, 7}};
    boost::shared_ptr<DevPtr> p = upload(qxDOUBLE_CLASS, values, true);
    EXPECT_SAME_ELEMENTS(values, deviceElements(*p), true, "upload");

    HostArray host(qxCreateNumericMatrix_730(3, 1, qxDOUBLE_CLASS, qxCOMPLEX));
    EXPECT_HOST_ERROR(copyDeviceToHost(p->ptr(), host.a, 8, 48, currentDevice()),
                      "zephyrix:gpu:kernel:UnexpectedError",
                      "An unexpected error occurred during transferring complex data to device "
                      "memory. The error code was: A domain error occurred.  It is likely that a "
                      "complex result is being returned for real inputs.");
    EXPECT_SAME_ELEMENTS(values, hostElements(host.a), true, "planes written before the error");
    EXPECT_HOST_ERROR(p->retrieve(), "zephyrix:gpu:kernel:UnexpectedError",
                      "An unexpected error occurred during transferring complex data to device "
                      "memory. The error code was: A domain error occurred.  It is likely that a "
                      "complex result is being returned for real inputs.");
}
