// The module-wide trace switch and its output.
#include <cstdarg>

#include "hostutil.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU {

namespace {
bool traceEnabled = false;
}

bool setTraceEnabled(bool on)
{
    const bool previous = traceEnabled;
    traceEnabled = on;
    return previous;
}

bool isTraceEnabled()
{
    return traceEnabled;
}

void gpuTrace(const char* fmt, ...)
{
    if (!traceEnabled) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    utVprintf(fmt, args);
    va_end(args);
}

}  // namespace Corvantis::GPU
