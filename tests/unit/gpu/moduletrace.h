// The module's trace output captured while a piece of test code runs.
#pragma once

#include <functional>
#include <string>

#include "hostutil.h"
#include "util/gpuutil.h"

namespace gputest {

// The trace output written while fn runs; the trace switch and the host's output sink are put
// back as they were, also when fn throws.
inline std::string traceOf(const std::function<void()>& fn)
{
    std::string text;
    struct Restore {
        qxhost::OutputSink sink;
        bool traceWasOn;
        ~Restore()
        {
            Corvantis::GPU::setTraceEnabled(traceWasOn);
            qxhost::setOutputSink(sink);
        }
    } restore{qxhost::setOutputSink([&](const std::string& t) { text += t; }),
              Corvantis::GPU::setTraceEnabled(true)};
    fn();
    return text;
}

}  // namespace gputest
