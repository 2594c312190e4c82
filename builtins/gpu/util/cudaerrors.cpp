// Result names of the CUDA 3.1 driver and runtime, and the checks built on them.
#include "util/cudaerrors.h"

#include "qx.h"

namespace Corvantis::GPU {

namespace {

std::string unknownCode(int value)
{
    return "(Unknown code: " + std::to_string(value) + ")";
}

struct NamedCode {
    int code;
    const char* name;
};

constexpr NamedCode driverResultNames[] = {
    {0, "CUDA_SUCCESS"},
    {1, "CUDA_ERROR_INVALID_VALUE"},
    {2, "CUDA_ERROR_OUT_OF_MEMORY"},
    {3, "CUDA_ERROR_NOT_INITIALIZED"},
    {4, "CUDA_ERROR_DEINITIALIZED"},
    {100, "CUDA_ERROR_NO_DEVICE"},
    {101, "CUDA_ERROR_INVALID_DEVICE"},
    {200, "CUDA_ERROR_INVALID_IMAGE"},
    {201, "CUDA_ERROR_INVALID_CONTEXT"},
    {202, "CUDA_ERROR_CONTEXT_ALREADY_CURRENT"},
    {205, "CUDA_ERROR_MAP_FAILED"},
    {206, "CUDA_ERROR_UNMAP_FAILED"},
    {207, "CUDA_ERROR_ARRAY_IS_MAPPED"},
    {208, "CUDA_ERROR_ALREADY_MAPPED"},
    {209, "CUDA_ERROR_NO_BINARY_FOR_GPU"},
    {210, "CUDA_ERROR_ALREADY_ACQUIRED"},
    {211, "CUDA_ERROR_NOT_MAPPED"},
    {212, "CUDA_ERROR_NOT_MAPPED_AS_ARRAY"},
    {213, "CUDA_ERROR_NOT_MAPPED_AS_POINTER"},
    {214, "CUDA_ERROR_ECC_UNCORRECTABLE"},
    {215, "CUDA_ERROR_UNSUPPORTED_LIMIT"},
    {300, "CUDA_ERROR_INVALID_SOURCE"},
    {301, "CUDA_ERROR_FILE_NOT_FOUND"},
    {302, "CUDA_ERROR_SHARED_OBJECT_SYMBOL_NOT_FOUND"},
    {303, "CUDA_ERROR_SHARED_OBJECT_INIT_FAILED"},
    {400, "CUDA_ERROR_INVALID_HANDLE"},
    {500, "CUDA_ERROR_NOT_FOUND"},
    {600, "CUDA_ERROR_NOT_READY"},
    {700, "CUDA_ERROR_LAUNCH_FAILED"},
    {701, "CUDA_ERROR_LAUNCH_OUT_OF_RESOURCES"},
    {702, "CUDA_ERROR_LAUNCH_TIMEOUT"},
    {703, "CUDA_ERROR_LAUNCH_INCOMPATIBLE_TEXTURING"},
    {800, "CUDA_ERROR_POINTER_IS_64BIT"},
    {801, "CUDA_ERROR_SIZE_IS_64BIT"},
    {999, "CUDA_ERROR_UNKNOWN"},
};

const char* const runtimeErrorNames[] = {
    "cudaSuccess",
    "cudaErrorMissingConfiguration",
    "cudaErrorMemoryAllocation",
    "cudaErrorInitializationError",
    "cudaErrorLaunchFailure",
    "cudaErrorPriorLaunchFailure",
    "cudaErrorLaunchTimeout",
    "cudaErrorLaunchOutOfResources",
    "cudaErrorInvalidDeviceFunction",
    "cudaErrorInvalidConfiguration",
    "cudaErrorInvalidDevice",
    "cudaErrorInvalidValue",
    "cudaErrorInvalidPitchValue",
    "cudaErrorInvalidSymbol",
    "cudaErrorMapBufferObjectFailed",
    "cudaErrorUnmapBufferObjectFailed",
    "cudaErrorInvalidHostPointer",
    "cudaErrorInvalidDevicePointer",
    "cudaErrorInvalidTexture",
    "cudaErrorInvalidTextureBinding",
    "cudaErrorInvalidChannelDescriptor",
    "cudaErrorInvalidMemcpyDirection",
    "cudaErrorAddressOfConstant",
    "cudaErrorTextureFetchFailed",
    "cudaErrorTextureNotBound",
    "cudaErrorSynchronizationError",
    "cudaErrorInvalidFilterSetting",
    "cudaErrorInvalidNormSetting",
    "cudaErrorMixedDeviceExecution",
    "cudaErrorCudartUnloading",
    "cudaErrorUnknown",
    "cudaErrorNotYetImplemented",
    "cudaErrorMemoryValueTooLarge",
    "cudaErrorInvalidResourceHandle",
    "cudaErrorNotReady",
    "cudaErrorInsufficientDriver",
    "cudaErrorSetOnActiveProcess",
    "cudaErrorInvalidSurface",
    "cudaErrorNoDevice",
    "cudaErrorECCUncorrectable",
    "cudaErrorSharedObjectSymbolNotFound",
    "cudaErrorSharedObjectInitFailed",
    "cudaErrorUnsupportedLimit",
    "cudaErrorDuplicateVariableName",
    "cudaErrorDuplicateTextureName",
    "cudaErrorDuplicateSurfaceName",
    "cudaErrorDevicesUnavailable",
};

void reportFailure(const std::string& id, const std::string& operation, const std::string& name,
                   bool raise)
{
    const char* fmt = "An error occurred during: %s. The CUDA error was: %s.";
    if (raise) {
        qxErrMsgIdAndTxt(id.c_str(), fmt, operation.c_str(), name.c_str());
    } else {
        qxWarningMsgIdAndTxt(id.c_str(), fmt, operation.c_str(), name.c_str());
    }
}

}  // namespace

std::string cuResultName(CUresult result)
{
    const int code = static_cast<int>(result);
    for (const NamedCode& entry : driverResultNames) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return unknownCode(code);
}

std::string cudaErrorName(cudaError_t result)
{
    const int code = static_cast<int>(result);
    const int listed = static_cast<int>(sizeof runtimeErrorNames / sizeof runtimeErrorNames[0]);
    if (code >= 0 && code < listed) {
        return runtimeErrorNames[code];
    }
    if (code == 127) {
        return "cudaErrorStartupFailure";
    }
    if (code == 10000) {
        return "cudaErrorApiFailureBase";
    }
    return unknownCode(code);
}

void checkCuResult(CUresult result, const std::string& id, const std::string& operation, bool raise)
{
    if (static_cast<int>(result) != 0) {
        reportFailure(id, operation, cuResultName(result), raise);
    }
}

void checkCudaResult(cudaError_t result, const std::string& id, const std::string& operation,
                     bool raise)
{
    if (static_cast<int>(result) != 0) {
        reportFailure(id, operation, cudaErrorName(result), raise);
    }
}

void raiseCuErrorAtLine(CUresult result, const char* file, int line)
{
    if (static_cast<int>(result) != 0) {
        qxErrMsgIdAndTxt("zephyrix:gpu:CUDAError", "A CUDA error occurred: %s at line %d of file %s .",
                         cuResultName(result).c_str(), line, file);
    }
}

}  // namespace Corvantis::GPU
