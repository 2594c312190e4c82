// Stands in for the engine while device/ptx is not built: every load reports that no compiler
// is available.
#include "ptx_compile.h"

namespace cudaemu::driver {

CUresult compilePtx(std::string_view, int, std::unique_ptr<ptx::Module>& module, std::string& errorLog,
                    std::string&)
{
    module.reset();
    errorLog = "this driver was built without a PTX compiler";
    return CUDA_ERROR_UNKNOWN;
}

}  // namespace cudaemu::driver
