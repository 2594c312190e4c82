// Extension-module error and warning calls.
#include "qex.h"

extern "C" {

void qexErrMsgIdAndTxt(const char* id, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string msg = qxhost::formatMessage(fmt, args);
    va_end(args);
    qxhost::raiseError(id ? id : "", msg);
}

void qexWarnMsgIdAndTxt(const char* id, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    qxhost::vwarning(id, fmt, args);
    va_end(args);
}

}  // extern "C"
