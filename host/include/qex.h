// Host extension library (libqex): the error and warning calls of extension modules, with the
// same contracts as qxErrMsgIdAndTxt and qxWarningMsgIdAndTxt.
#pragma once

#include "qx.h"

extern "C" {
// Raises a host error (qxhost::HostError) with identifier and printf-style message.
[[noreturn]] QXHOST_API void qexErrMsgIdAndTxt(const char* id, const char* fmt, ...);
// Issues a host warning and returns.
QXHOST_API void qexWarnMsgIdAndTxt(const char* id, const char* fmt, ...);
}
