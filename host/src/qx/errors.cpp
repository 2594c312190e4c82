// Host errors (exceptions) and warnings.
#include <cstdio>
#include <vector>

#include "hostutil.h"
#include "qx.h"

namespace qxhost {

HostError::HostError(std::string identifier, std::string message)
    : id_(std::move(identifier)), msg_(std::move(message)) {}
HostError::~HostError() = default;
const char* HostError::what() const noexcept { return msg_.c_str(); }

std::string formatMessage(const char* fmt, va_list args) {
    if (!fmt) return std::string();
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, args);
    return std::string(buf.data(), static_cast<size_t>(n));
}

std::string formatMessage(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = formatMessage(fmt, args);
    va_end(args);
    return s;
}

void raiseError(const std::string& identifier, const std::string& message) {
    throw HostError(identifier, message);
}

void vraiseError(const char* identifier, const char* fmt, va_list args) {
    throw HostError(identifier ? identifier : "", formatMessage(fmt, args));
}

namespace {
struct WarningState {
    WarningSink sink;
    WarningRecord last;
};
WarningState& warningState() {
    static WarningState state;
    return state;
}
}  // namespace

void warning(const std::string& identifier, const std::string& message) {
    WarningState& st = warningState();
    st.last = WarningRecord{identifier, message};
    if (st.sink)
        st.sink(identifier, message);
    else
        writeOutput("Warning: " + message + "\n");
}

void vwarning(const char* identifier, const char* fmt, va_list args) {
    warning(identifier ? identifier : "", formatMessage(fmt, args));
}

WarningSink setWarningSink(WarningSink sink) {
    WarningSink previous = std::move(warningState().sink);
    warningState().sink = std::move(sink);
    return previous;
}

WarningRecord lastWarning() { return warningState().last; }

void setLastWarning(const std::string& identifier, const std::string& message) {
    warningState().last = WarningRecord{identifier, message};
}

}  // namespace qxhost

extern "C" {

void qxErrMsgIdAndTxt(const char* id, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string msg = qxhost::formatMessage(fmt, args);
    va_end(args);
    throw qxhost::HostError(id ? id : "", std::move(msg));
}

void qxErrMsgTxt(const char* msg) { throw qxhost::HostError("", msg ? msg : ""); }

void qxErrMsg(int code) {
    switch (code) {
    case qxTOO_MANY_INPUTS: qxhost::raiseError("Quivex:maxrhs", "Too many input arguments.");
    case qxTOO_FEW_INPUTS: qxhost::raiseError("Quivex:minrhs", "Not enough input arguments.");
    case qxTOO_MANY_OUTPUTS: qxhost::raiseError("Quivex:maxlhs", "Too many output arguments.");
    default: qxhost::raiseError("Quivex:unknownError", qxhost::formatMessage("Unknown error code %d.", code));
    }
}

void qxWarningMsgIdAndTxt(const char* id, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    qxhost::vwarning(id, fmt, args);
    va_end(args);
}

}  // extern "C"
