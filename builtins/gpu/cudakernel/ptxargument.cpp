// Kernel call arguments: conversion of host inputs, device copies and scalar bytes.
#include "cudakernel/ptxargument.h"

#include <cstdlib>
#include <cstring>

#include "bi/carddata.h"
#include "bi/qcosbinding.h"
#include "cudakernel/kernel.h"
#include "util/gpuutil.h"
#include "util/hostarray.h"

namespace Corvantis::GPU {

PtxArgument::~PtxArgument() = default;

bool PtxArgument::producesOutput() const
{
    return true;
}

qxArray* convertHostInput(const qxArray* a, qxClassID cls, qxComplexity cx)
{
    const bool complex = hostIsComplex(a);
    if (hostClassId(a) == cls && (complex ? qxCOMPLEX : qxREAL) == cx) {
        return nullptr;
    }
    if (cx == qxREAL && complex) {
        qxErrMsgIdAndTxt("zephyrix:gpu:InvalidComplexData",
                         "Complex data was supplied where real data was required.");
    }
    qxArray* copy = qxCreateConvertedCopy(a, cls);
    if (copy == nullptr) {
        qxErrMsgIdAndTxt("zephyrix:gpu:UnableToCreateCastCopy", "Unable to create GPU input of the correct type.");
    }
    if (cx == qxCOMPLEX && !complex) {
        HostArrayGuard real(copy);
        const qxArray* parts[] = {copy};
        qxArray* result = qxMustBeComplex(1, parts);
        if (result == nullptr) {
            qxErrMsgIdAndTxt("zephyrix:gpu:UnableToCreateCastCopy",
                             "Unable to create GPU input of the correct type.");
        }
        return result;
    }
    return copy;
}

boost::shared_ptr<DevPtr> buildVectorDevPtr(const qxArray* array, uint32_t kind)
{
    const bool copy = kind == ArgumentDirection::In || kind == ArgumentDirection::InOut;
    return DevPtr::build(array, copy, CuDevMgr::getInstance().getCurrentDev());
}

boost::shared_ptr<DevPtr> shareOrCloneDevPtr(const qxArray* gpuArray, bool clone)
{
    boost::shared_ptr<DevPtr> p = CardData::getFromQxArray(gpuArray)->getDevPtr();
    return clone ? p->clone() : p;
}

NumericPtxArgument::NumericPtxArgument(const qxArray* a, qxClassID cls, qxComplexity cx, uint32_t kind)
    : AbstractHostPtxArgument(kind), sourceArray(a), converted(convertHostInput(a, cls, cx))
{
}

NumericPtxArgument::~NumericPtxArgument()
{
    qxDestroyArray(converted);
}

void NumericPtxArgument::releaseConverted()
{
    qxDestroyArray(converted);
    converted = nullptr;
}

ScalarPtxArgument::ScalarPtxArgument(const qxArray* a, qxClassID cls, qxComplexity cx)
    : NumericPtxArgument(a, cls, cx, 0)
{
    const qxArray* in = array();
    size_t elementSize = 0;
    size_t elementAlignment = 0;
    size_t complexAlignment = 0;
    elementSizesForClass(hostClassId(in), &elementSize, &elementAlignment, &complexAlignment);
    if (hostIsComplex(in)) {
        void* buffer = std::malloc(2 * elementSize);
        if (buffer == nullptr) {
            qxErrMsgIdAndTxt("zephyrix:gpu:OutOfMemory", "Out of memory on the host.");
        }
        std::memcpy(buffer, hostRealData<const char>(in), elementSize);
        std::memcpy(static_cast<char*>(buffer) + elementSize, hostImagData<const char>(in), elementSize);
        data = buffer;
        ownsData = 1;
        size = 2 * elementSize;
        alignment = complexAlignment;
    } else {
        data = hostRealData<const void>(in);
        size = elementSize;
        alignment = elementAlignment;
    }
}

ScalarPtxArgument::~ScalarPtxArgument()
{
    if (ownsData != 0) {
        std::free(const_cast<void*>(data));
    }
}

bool ScalarPtxArgument::producesOutput() const
{
    return false;
}

void ScalarPtxArgument::addToCall(KernelCall& call)
{
    call.addScalar(data, size, alignment);
}

qxArray* ScalarPtxArgument::createOutput()
{
    return nullptr;
}

ScalarPtxArgumentWithDestroyOriginal::ScalarPtxArgumentWithDestroyOriginal(qxArray* gatheredCopy, qxClassID cls,
                                                                           qxComplexity cx)
    : ScalarPtxArgument(gatheredCopy, cls, cx), gathered(gatheredCopy)
{
}

ScalarPtxArgumentWithDestroyOriginal::~ScalarPtxArgumentWithDestroyOriginal()
{
    qxDestroyArray(gathered);
}

VectorPtxArgument::VectorPtxArgument(const qxArray* a, qxClassID cls, qxComplexity cx, uint32_t kind)
    : NumericPtxArgument(a, cls, cx, kind)
{
    devPtr = buildVectorDevPtr(array(), kind);
    releaseConverted();
}

bool VectorPtxArgument::producesOutput() const
{
    return kind == ArgumentDirection::InOut || kind == ArgumentDirection::Out;
}

void VectorPtxArgument::addToCall(KernelCall& call)
{
    call.addDevPtr(devPtr);
}

qxArray* VectorPtxArgument::createOutput()
{
    return CardData::create(devPtr);
}

CardDataPtxArgument::CardDataPtxArgument(const qxArray* a, qxClassID cls, bool constant, qxComplexity cx)
    : PtxArgument(4), sourceArray(a), isConst(constant ? 1 : 0),
      cloned(!constant && !QCOS::isReusableInput(a) ? 1 : 0)
{
    devPtr = shareOrCloneDevPtr(a, cloned != 0);
    if (devPtr->getClass() != cls) {
        qxErrMsgIdAndTxt("zephyrix:gpu:PrototypeTypeMismatch",
                         "%s must match the exact input type as specified on the kernel prototype.",
                         gpuArrayClassName);
    }
    if (devPtr->getComplexity() != cx) {
        qxErrMsgIdAndTxt("zephyrix:gpu:PrototypeComplexityMismatch",
                         "%s must match the complexity specified on the kernel prototype.", gpuArrayClassName);
    }
    if (!devPtr->isValid()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:InvalidData", "The data no longer exists on the device.");
    }
}

bool CardDataPtxArgument::producesOutput() const
{
    return isConst == 0;
}

void CardDataPtxArgument::addToCall(KernelCall& call)
{
    call.addDevPtr(devPtr);
}

qxArray* CardDataPtxArgument::createOutput()
{
    return cloned != 0 ? CardData::create(devPtr) : qxCreateSharedDataCopy(sourceArray);
}

}  // namespace Corvantis::GPU
