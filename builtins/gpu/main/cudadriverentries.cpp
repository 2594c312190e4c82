// The module's own definitions of the driver entry points: each calls through a table that
// loadCudaDriverFunctions fills once from the loaded driver library.
#include "cuda_driver_api.h"
#include "hostutil.h"
#include "main/cudadriver.h"

namespace Corvantis::GPU {

namespace {

struct CudaDriverTable {
#define X(name, params, args) decltype(&::name) name = nullptr;
#include "main/cudadriverentrylist.h"
#undef X
};

CudaDriverTable cudaDriverTable;

}  // namespace

bool loadCudaDriverFunctions(void* library)
{
    bool all = true;
#define X(name, params, args)                                                        \
    cudaDriverTable.name =                                                           \
        reinterpret_cast<decltype(&::name)>(utFindSymbolInLibrary(library, #name));  \
    all = all && cudaDriverTable.name != nullptr;
#include "main/cudadriverentrylist.h"
#undef X
    return all;
}

}  // namespace Corvantis::GPU

extern "C" {
#define X(name, params, args) \
    CUresult name params { return ::Corvantis::GPU::cudaDriverTable.name args; }
#include "main/cudadriverentrylist.h"
#undef X
}
