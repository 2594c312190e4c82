// The class info of zephyrix.gpu.CUDAKernel: its constructor, "feval" and nine properties, and
// the Kernel of each object.
#pragma once

#include <cstdint>

#include "qcos.h"
#include "qx.h"

namespace Corvantis::GPU {

class Kernel;

// The host class of CUDAKernel objects.
inline constexpr const char* cudaKernelClassName = "zephyrix.gpu.CUDAKernel";

class KernelClassInfo : public qcos::COSClassInfo {
public:
    ~KernelClassInfo() override;
    const char* getName() const override;
    const char* getDescription() const override;
    const char* getDetailedDescription() const override;
    void defineMembers(qcos::COSClass* cls) override;
    // A new Kernel on the current device.
    void* createInstanceData() override;
    void destroyInstanceData(qcos::COSInstance* context, void* data) override;
    bool ownsInstanceData() const override;
    bool isMethodNameAllowed(qcos::COSNameID name) const override;
    bool isEventNameReserved(qcos::COSNameID name) const override;
    bool isHandleClass() const override;
    int getPrecedence() const override;
    int getInferiorClassCount() const override;
    bool isAbstractClass() const override;
    bool isConstructOnLoad() const override;
};

// Release accessor of the array-valued properties.
void destroyPropertyValue(Kernel* kernel, qxArray* value);

// The Kernel of the one live CUDAKernel object that arr holds. With checkCount, an element count
// other than expected throws "zephyrix:gpu:BadCount"; anything but one live object throws
// "zephyrix:gpu:INVALIDOBJECT" (both as Corvantis::System::SimpleException).
Kernel* kernelFromArray(const qxArray* arr, qcos::COSClass* owner, bool checkCount, int64_t expected);

}  // namespace Corvantis::GPU
