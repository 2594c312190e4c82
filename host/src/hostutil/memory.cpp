// Host heap and string helpers.
#include "hostutil.h"

#include <cstdlib>
#include <cstring>

extern "C" {

void* utCalloc(size_t count, size_t size) { return std::calloc(count ? count : 1, size ? size : 1); }

void* utMalloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }

void utFree(void* p) { std::free(p); }

char* utStrdup(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, s, n);
    return copy;
}

char* utStrncpy(char* dst, const char* src, size_t n) {
    if (!dst || n == 0) return dst;
    size_t i = 0;
    if (src)
        for (; i + 1 < n && src[i]; ++i) dst[i] = src[i];
    dst[i] = '\0';
    return dst;
}

}  // extern "C"
