// Support for the tests on the emulated device: the current device, arrays to and from it,
// captured standard output and injected driver failures.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "capturedstdout.h"
#include "gpu/main/cudevice.h"
#include "gpu/main/devptr.h"
#include "injectedfailure.h"
#include "qx.h"

namespace gpukernelstest {

using Corvantis::GPU::CuDev;
using Corvantis::GPU::CuDevMgr;
using Corvantis::GPU::DevPtr;

inline boost::shared_ptr<CuDev> currentDevice()
{
    return CuDevMgr::getInstance().getCurrentDev();
}

// A fresh current device, so a test sees an empty module cache.
inline boost::shared_ptr<CuDev> freshDevice()
{
    return CuDevMgr::getInstance().selectDev(1);
}

template <typename T>
boost::shared_ptr<DevPtr> upload(const std::vector<T>& values, qxClassID cls)
{
    qxArray* host = qxCreateNumericMatrix_730(values.size(), 1, cls, qxREAL);
    if (!values.empty()) {
        std::memcpy(qxGetData(host), values.data(), values.size() * sizeof(T));
    }
    boost::shared_ptr<DevPtr> array = DevPtr::build(host, true, currentDevice());
    qxDestroyArray(host);
    return array;
}

inline boost::shared_ptr<DevPtr> uploadU32(const std::vector<uint32_t>& values)
{
    return upload(values, qxUINT32_CLASS);
}

inline boost::shared_ptr<DevPtr> uploadDoubles(const std::vector<double>& values)
{
    return upload(values, qxDOUBLE_CLASS);
}

template <typename T>
std::vector<T> download(const boost::shared_ptr<DevPtr>& array)
{
    qxArray* host = array->retrieve();
    std::vector<T> values(qxGetNumberOfElements(host));
    if (!values.empty()) {
        std::memcpy(values.data(), qxGetData(host), values.size() * sizeof(T));
    }
    qxDestroyArray(host);
    return values;
}

using gputest::InjectedFailure;
using gputest::stdoutOf;

}  // namespace gpukernelstest
