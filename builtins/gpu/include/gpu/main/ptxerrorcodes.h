// Kernel status codes: the value a launch leaves in the status global, with names and messages.
#pragma once

#include <string>

namespace Corvantis::GPU {

typedef int PtxErrorCode;

constexpr PtxErrorCode kStatusSuccess = 1000;

// The status's name ("IPOWER"), "DEFAULT" for a code outside the table.
std::string ptxErrorName(int code);
// The status's message, "An unknown error occurred." for a code outside the table.
std::string ptxErrorMessage(int code);
// Nothing for 1000; otherwise the host error "zephyrix:gpu:<name>" with the status message.
void throwIfPtxError(int code);

}  // namespace Corvantis::GPU
