// The constructor method of zephyrix.gpu.CUDAKernel: describes the kernel through the host and
// fills the new object's Kernel.
#pragma once

#include "bi/qcosbinding.h"

namespace Corvantis::GPU {

class KernelConstructor : public QCOS::MethodInfoBase {
public:
    explicit KernelConstructor(qcos::COSClass* owner);
    ~KernelConstructor() override;

    const char* getName() const override;
    // Inputs: one to three texts (PTX, prototype, entry name). Output 0 holds the new object.
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
    bool isVisible() const override;
};

}  // namespace Corvantis::GPU
