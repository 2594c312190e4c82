// The host's command output: stdout unless a sink is installed.
#include "hostutil.h"

#include <cstdio>
#include <vector>

namespace {
qxhost::OutputSink& currentSink() {
    static qxhost::OutputSink sink;
    return sink;
}
}  // namespace

namespace qxhost {

OutputSink setOutputSink(OutputSink sink) {
    OutputSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void writeOutput(const std::string& text) {
    if (currentSink()) {
        currentSink()(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace qxhost

extern "C" {

int utVprintf(const char* fmt, va_list args) {
    if (!fmt) return 0;
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) return n;
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, args);
    qxhost::writeOutput(std::string(buf.data(), static_cast<size_t>(n)));
    return n;
}

int utPrintf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = utVprintf(fmt, args);
    va_end(args);
    return n;
}

}  // extern "C"
