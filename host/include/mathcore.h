// Host math core (libcvmathcore).
#pragma once

#include <cstdint>

#include "qx.h"

extern "C" {
// Validates a dimension argument and returns the 0-based index of the dimension it names.
// Valid: a real, dense, numeric or logical scalar whose value is a positive finite integer
// (at most 2^53). Otherwise raises "Quivex:getdimarg:dimensionMustBePositiveInteger"
// "Dimension argument must be a positive integer scalar within indexing range.".
QXHOST_API uint64_t mathcoreGetDimArg(const qxArray* arg);
}
