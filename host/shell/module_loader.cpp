#include "module_loader.h"

#include <sys/stat.h>

#include "hostutil.h"
#include "interpreter.h"
#include "value.h"

namespace qxsh {

namespace {

using Gateway = void (*)(int nlhs, qxArray* plhs[], int nrhs, const qxArray* prhs[]);
using QueryFcns = Gateway* (*)();
using Entry = void (*)();

// Gateway names in table order.
const char* const kGatewayNames[] = {"debugDump",  "setTrace", "deviceProperties", "selectDevice", "currentDeviceIndex",
                                     "freeMemory", "deviceCount", "feval",          "cTypeSize",    "deepCopy"};

Entry terminate = nullptr;

void* symbol(void* lib, const char* name) {
    void* p = utFindSymbolInLibrary(lib, name);
    if (!p) raise("Quivex:module:missingEntry", "The GPU module does not export %s.", name);
    return p;
}

}  // namespace

bool loadGpuModule(const std::string& root) {
    std::string path = root + "/lib/libgpu.so";
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    int error = 0;
    void* lib = utLoadLibrary(path.c_str(), &error);
    if (error || !lib) raise("Quivex:module:loadFailed", "Cannot load the GPU module: %s", utLastLibraryError());
    auto init = reinterpret_cast<Entry>(symbol(lib, "QVInitialize_gpu"));
    auto query = reinterpret_cast<QueryFcns>(symbol(lib, "QueryQVFcns_gpu"));
    terminate = reinterpret_cast<Entry>(symbol(lib, "QVTerminate_gpu"));
    init();
    Gateway* table = query();
    for (size_t i = 0; table && i < std::size(kGatewayNames) && table[i]; ++i) {
        Gateway g = table[i];
        qxhost::registerHostFunction(std::string("zephyrix.internal.gpu.") + kGatewayNames[i],
                                     [g](int nlhs, qxArray** plhs, int nrhs, qxArray** prhs) {
                                         g(nlhs, plhs, nrhs, const_cast<const qxArray**>(prhs));
                                     });
    }
    return true;
}

void terminateGpuModule() {
    if (terminate) terminate();
    terminate = nullptr;
}

}  // namespace qxsh
