// Dynamic libraries through the system loader.
#include "hostutil.h"

#include <dlfcn.h>

#include <string>

namespace {
std::string& lastLoadError() {
    static std::string text;
    return text;
}
}  // namespace

extern "C" {

void* utLoadLibrary(const char* name, int* error) {
    void* handle = name ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!handle) {
        const char* why = name ? dlerror() : "no library name given";
        lastLoadError() = why ? why : "unknown error";
        if (error) *error = 1;
        return nullptr;
    }
    if (error) *error = 0;
    return handle;
}

const char* utLastLibraryError(void) { return lastLoadError().c_str(); }

void* utFindSymbolInLibrary(void* handle, const char* name) {
    if (!handle || !name) return nullptr;
    return dlsym(handle, name);
}

void utUnloadLibrary(void* handle) {
    if (handle) dlclose(handle);
}

}  // extern "C"
