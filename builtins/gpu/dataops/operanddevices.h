// The device rule of the operations on two operands (products, dot products, left division).
#pragma once

#include "gpu/main/cudevice.h"
#include "gpu/main/devptr.h"

namespace Corvantis::GPU::dataops {

// True when both arrays are on one device and it is the current one. b's device is taken
// first, then a's; a stale operand raises zephyrix:gpu:NoDevice.
inline bool onTheCurrentDevice(const DevPtr& a, const DevPtr& b)
{
    const boost::shared_ptr<CuDev> deviceOfB = b.getDevice();
    const boost::shared_ptr<CuDev> deviceOfA = a.getDevice();
    return deviceOfA == deviceOfB && deviceOfA == CuDevMgr::getInstance().getCurrentDev();
}

}  // namespace Corvantis::GPU::dataops
