// A host array that a test owns: destroyed when the owner goes out of scope.
#pragma once

#include "qx.h"

namespace gputest {

class HostArray {
public:
    explicit HostArray(qxArray* a) : a(a) {}
    ~HostArray() { qxDestroyArray(a); }
    HostArray(const HostArray&) = delete;
    HostArray& operator=(const HostArray&) = delete;
    qxArray* a;
};

}  // namespace gputest
