// The one-time load of the CUDA driver library.
#include "main/cudadriver.h"

#include <cstdlib>
#include <sstream>

#include "cuda_driver_api.h"
#include "hostutil.h"
#include "qx.h"
#include "util/cudaerrors.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU {

namespace {

#if defined(_WIN32)
const char* const defaultDriverLibrary = "nvcuda.dll";
#else
const char* const defaultDriverLibrary = "libcuda.so.1";
#endif

bool driverLoadAttempted = false;
void* driverLibrary = nullptr;

std::string driverLibraryName()
{
    const char* fromEnv = std::getenv("QUIVEX_CUDA_DRIVER");
    return fromEnv != nullptr ? fromEnv : defaultDriverLibrary;
}

void attemptLoad()
{
    driverLoadAttempted = true;
    const std::string name = driverLibraryName();
    const double required = cudaVersionToDouble(requiredDriverVersion);

    int error = 0;
    void* library = utLoadLibrary(name.c_str(), &error);
    if (error != 0) {
        std::ostringstream msg;
        msg << "The CUDA driver could not be loaded. "
            << "An NVIDIA GPU with CUDA driver is required. "
            << "The required CUDA version is: " << required << " or greater. "
            << "The library name used was: " << '"' << name << '"' << ". "
            << "The error was: " << utLastLibraryError();
        raiseDriverError("zephyrix:gpu:NoDriver", msg.str());
    }
    if (library == nullptr) {
        std::ostringstream msg;
        msg << "The CUDA driver was not loaded correctly on your system. "
            << "An NVIDIA GPU with CUDA driver is required. "
            << "The required CUDA version is: " << required << " or greater. "
            << "The library name used was: " << '"' << name << '"' << '.';
        raiseDriverError("zephyrix:gpu:NoDriver", msg.str());
    }

    using GetVersionFn = CUresult (*)(int*);
    auto getVersion = reinterpret_cast<GetVersionFn>(
        utFindSymbolInLibrary(library, "cuDriverGetVersion"));
    if (getVersion == nullptr) {
        std::ostringstream msg;
        msg << "The CUDA driver was found, but the function " << '"' << "cuDriverGetVersion"
            << '"' << ' ' << "was not found. This can occur with old versions of CUDA. "
            << "The library name used was: " << '"' << name << '"' << ". "
            << "The required CUDA version is: " << required << " or greater.";
        raiseDriverError("zephyrix:gpu:BadDriver", msg.str());
    }

    int version = 0;
    const CUresult result = getVersion(&version);
    if (static_cast<int>(result) != 0) {
        std::ostringstream msg;
        msg << "The CUDA driver was found, but the function " << '"' << "cuDriverGetVersion"
            << '"' << " returned an error. "
            << "The error returned was: " << cuResultName(result) << ". "
            << "The required CUDA version is: " << required << " or greater.";
        raiseDriverError("zephyrix:gpu:BadDriver", msg.str());
    }
    if (version < requiredDriverVersion) {
        std::ostringstream msg;
        msg << "The CUDA driver was found, but it is too old. The CUDA driver on your system "
            << "is version: " << cudaVersionToDouble(version)
            << ". The required CUDA version is: " << required << " or greater.";
        raiseDriverError("zephyrix:gpu:BadDriver", msg.str());
    }

    if (!loadCudaDriverFunctions(library)) {
        raiseDriverError("zephyrix:gpu:BadDriver",
                         "Not all CUDA functions were found in the CUDA driver.");
    }
    driverLibrary = library;
}

}  // namespace

void raiseDriverError(std::string id, std::string message)
{
    driverLoadError.store(id, message);
    qxErrMsgIdAndTxt(id.c_str(), "%s", message.c_str());
    std::abort();  // not reached: the host's error call leaves by unwinding
}

void loadCudaDriver()
{
    if (driverLibrary != nullptr) {
        return;
    }
    if (!driverLoadAttempted) {
        attemptLoad();
        return;
    }
    if (driverLoadError.isSet()) {
        qxErrMsgIdAndTxt(driverLoadError.getId().c_str(), "%s",
                         driverLoadError.getMessage().c_str());
    }
    qxErrMsgIdAndTxt("zephyrix:gpu:NoDriver", "The CUDA driver could not be loaded.");
}

}  // namespace Corvantis::GPU
