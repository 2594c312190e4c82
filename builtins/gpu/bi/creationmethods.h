// The hidden static GPUArray methods that make arrays from sizes on the current device:
// "hZeros", "hFalse", "hEye", "hGenericOnes" and "hIntColon".
#pragma once

#include "bi/qcosbinding.h"
#include "qcos.h"

namespace Corvantis::GPU::gpumethod {

// (sizes, className[, complexFlag]): zeros of a numeric class other than logical.
class HiddenZerosMethod : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddenZerosMethod(qcos::COSClass* owner);
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

// (sizes): logical zeros.
class HiddenFalseMethod : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddenFalseMethod(qcos::COSClass* owner);
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

// (sizes, className): a real identity matrix of a numeric class other than logical.
class HiddenEyeMethod : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddenEyeMethod(qcos::COSClass* owner);
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

// (sizes, value, className): every element the double scalar value, cast to the class.
class HiddenGenericOnesMethod : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddenGenericOnesMethod(qcos::COSClass* owner);
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

// (a, b, c): the double row of the host colon range.
class HiddenIntColonMethod : public QCOS::NameAttrMethodInfo {
public:
    explicit HiddenIntColonMethod(qcos::COSClass* owner);
    void invoke(void* context, unsigned int& nout, qcos::COSValue* out, int nin,
                const qcos::COSValue* in) override;
};

}  // namespace Corvantis::GPU::gpumethod
