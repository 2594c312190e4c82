// Host utility library (libhostutil): heap, formatted command output, dynamic libraries, and the
// host's exception classes.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>

#include "qxhost_export.h"

extern "C" {
// Zeroed memory (null on failure) and its release; utFree(null) is ignored.
QXHOST_API void* utCalloc(size_t count, size_t size);
QXHOST_API void* utMalloc(size_t bytes);
QXHOST_API void utFree(void* p);
// A copy of s in host memory, freed with utFree; null for a null s or no memory.
QXHOST_API char* utStrdup(const char* s);
// Copies at most n-1 characters of src and always terminates dst (when n > 0); returns dst.
QXHOST_API char* utStrncpy(char* dst, const char* src, size_t n);

// Formatted text to the host's command output (stdout unless a sink is installed).
QXHOST_API int utVprintf(const char* fmt, va_list args);
QXHOST_API int utPrintf(const char* fmt, ...);

// Dynamic libraries. utLoadLibrary sets *error to 0 on success and to 1 on failure (then the
// handle is null and utLastLibraryError gives the loader's text unchanged).
QXHOST_API void* utLoadLibrary(const char* name, int* error);
QXHOST_API const char* utLastLibraryError(void);
// Address of an exported symbol, null when absent.
QXHOST_API void* utFindSymbolInLibrary(void* handle, const char* name);
QXHOST_API void utUnloadLibrary(void* handle);
}

namespace qxhost {
// Replaces the command-output sink (an empty function restores stdout); returns the previous.
using OutputSink = std::function<void(const std::string& text)>;
QXHOST_API OutputSink setOutputSink(OutputSink sink);
// Writes text through the current sink.
QXHOST_API void writeOutput(const std::string& text);
}  // namespace qxhost

namespace Corvantis {
namespace System {

// Base of the host's exceptions: an identifier and a message.
class QXHOST_API IException : public std::exception {
public:
    ~IException() override;
    virtual const char* getIdentifier() const noexcept = 0;
    virtual const char* getMessage() const noexcept = 0;
    const char* what() const noexcept override { return getMessage(); }
};

// An error caused by the user's input; reported with its identifier and message.
class QXHOST_API IUserException : public IException {
public:
    ~IUserException() override;
};

// The exception that modules throw by value: SimpleException(identifier, message).
class QXHOST_API SimpleException : public IUserException {
public:
    SimpleException(const std::string& identifier, const std::string& message);
    SimpleException(const SimpleException&) = default;
    SimpleException& operator=(const SimpleException&) = default;
    ~SimpleException() override;
    const char* getIdentifier() const noexcept override { return id_.c_str(); }
    const char* getMessage() const noexcept override { return msg_.c_str(); }

private:
    std::string id_;
    std::string msg_;
};

}  // namespace System
}  // namespace Corvantis
