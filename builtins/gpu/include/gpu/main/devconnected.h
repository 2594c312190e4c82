// The weak link from a device-bound object to the device it was made on.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "gpu/main/cudevice.h"
#include "gpu/main/gpuexport.h"
#include "qx.h"
#include "util/gpuutil.h"

namespace Corvantis::GPU {

class GPU_EXPORT DevConnected {
public:
    // Refuses (raises) a device that is gone, invalid or unsupported.
    explicit DevConnected(boost::shared_ptr<CuDev> dev) : device(dev), noDevice(false)
    {
        getDevice();
    }
    DevConnected(const DevConnected&) = default;
    DevConnected& operator=(const DevConnected&) = default;
    virtual ~DevConnected() = default;

    // The device, or empty when it is gone or the object has no device.
    boost::shared_ptr<CuDev> lockDevice() const
    {
        if (noDevice) {
            static const boost::shared_ptr<CuDev> none;
            return none;
        }
        return device.lock();
    }

    // The usable device, or zephyrix:gpu:NoDevice.
    boost::shared_ptr<CuDev> getDevice() const
    {
        GPU_TRACE("DevConnected::getDevice()\n");
        boost::shared_ptr<CuDev> dev = lockDevice();
        if (!dev) {
            qxErrMsgIdAndTxt("zephyrix:gpu:NoDevice", "The device being used is no longer current.");
        }
        if (!dev->isSupported()) {
            GPU_TRACE("DevConnected::getDevice() - unsupported\n");
            qxErrMsgIdAndTxt("zephyrix:gpu:NoDevice",
                             "The device you have selected is not supported for use.");
        }
        if (!dev->isValid()) {
            GPU_TRACE("DevConnected::getDevice() - NoDevice\n");
            qxErrMsgIdAndTxt("zephyrix:gpu:NoDevice", "The device being used is no longer current.");
        }
        return dev;
    }

    bool isDeviceValid() const
    {
        boost::shared_ptr<CuDev> dev = lockDevice();
        return dev && dev->isValid();
    }

    void setNoDevice() { noDevice = true; }

private:
    boost::weak_ptr<CuDev> device;
    bool noDevice;
};

}  // namespace Corvantis::GPU
