#include "ptx_compile.h"

namespace cudaemu::driver {

CUresult compilePtx(std::string_view text, int smVersion, std::unique_ptr<ptx::Module>& module,
                    std::string& errorLog, std::string& infoLog)
{
    module = ptx::Module::compile(text, smVersion, errorLog, infoLog);
    return module ? CUDA_SUCCESS : CUDA_ERROR_INVALID_IMAGE;
}

}  // namespace cudaemu::driver
