// The arguments of one kernel call, made from the caller's inputs by how the prototype declared
// them. Each owns the temporaries of its input (converted host copies, packed scalar bytes,
// device copies, clones) until the call ends or its output is handed back.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"
#include "gpu/main/kernelcall.h"
#include "qx.h"

namespace Corvantis::GPU {

class PtxArgument {
public:
    // 0 scalar; 1 to 3 the direction of a host pointer; 4 a GPUArray pointer.
    explicit PtxArgument(uint32_t kind) : kind(kind) {}
    virtual ~PtxArgument();
    PtxArgument(const PtxArgument&) = delete;
    PtxArgument& operator=(const PtxArgument&) = delete;

    virtual bool producesOutput() const;
    virtual void addToCall(KernelCall& call) = 0;
    // The output host array (a GPUArray object); null for arguments without one.
    virtual qxArray* createOutput() = 0;

protected:
    uint32_t kind;
};

class AbstractHostPtxArgument : public PtxArgument {
public:
    using PtxArgument::PtxArgument;
};

// A new host array of class cls and complexity cx made from a, or null when a already has both.
// Complex data for a real declaration raises zephyrix:gpu:InvalidComplexData.
qxArray* convertHostInput(const qxArray* a, qxClassID cls, qxComplexity cx);
// The device copy (kinds 1, 2) or the uninitialised device array (other kinds) of a host array,
// on the current device.
boost::shared_ptr<DevPtr> buildVectorDevPtr(const qxArray* array, uint32_t kind);
// The device array of a GPUArray object, or a clone of it.
boost::shared_ptr<DevPtr> shareOrCloneDevPtr(const qxArray* gpuArray, bool clone);

// A host array in the declared class and complexity.
class NumericPtxArgument : public AbstractHostPtxArgument {
public:
    NumericPtxArgument(const qxArray* a, qxClassID cls, qxComplexity cx, uint32_t kind);
    ~NumericPtxArgument() override;

protected:
    const qxArray* array() const { return converted != nullptr ? converted : sourceArray; }
    // Drops the converted copy; the caller's array is in use again.
    void releaseConverted();

    const qxArray* sourceArray;
    qxArray* converted;
};

// A scalar passed by value: one element of the declared class; a complex element is one
// parameter of twice the element size.
class ScalarPtxArgument : public NumericPtxArgument {
public:
    ScalarPtxArgument(const qxArray* a, qxClassID cls, qxComplexity cx);
    ~ScalarPtxArgument() override;

    bool producesOutput() const override;
    void addToCall(KernelCall& call) override;
    qxArray* createOutput() override;

    uint64_t getSize() const { return size; }
    uint64_t getAlignment() const { return alignment; }

private:
    uint64_t size = 0;
    uint64_t alignment = 0;
    const void* data = nullptr;
    uint8_t ownsData = 0;
};

// A scalar taken from a one-element GPUArray: the gathered host copy is owned here once the
// constructor has returned (until then it stays the caller's).
class ScalarPtxArgumentWithDestroyOriginal : public ScalarPtxArgument {
public:
    ScalarPtxArgumentWithDestroyOriginal(qxArray* gathered, qxClassID cls, qxComplexity cx);
    ~ScalarPtxArgumentWithDestroyOriginal() override;

private:
    qxArray* gathered;
};

// A host array passed as a pointer: copied to (or allocated on) the current device.
class VectorPtxArgument : public NumericPtxArgument {
public:
    VectorPtxArgument(const qxArray* a, qxClassID cls, qxComplexity cx, uint32_t kind);

    bool producesOutput() const override;
    void addToCall(KernelCall& call) override;
    qxArray* createOutput() override;

private:
    boost::shared_ptr<DevPtr> devPtr;
};

// A GPUArray passed as a pointer: its own device array (const inputs and reusable temporaries)
// or a private clone.
class CardDataPtxArgument : public PtxArgument {
public:
    CardDataPtxArgument(const qxArray* a, qxClassID cls, bool isConst, qxComplexity cx);

    bool producesOutput() const override;
    void addToCall(KernelCall& call) override;
    qxArray* createOutput() override;

private:
    const qxArray* sourceArray;
    uint8_t isConst;
    uint8_t cloned;
    boost::shared_ptr<DevPtr> devPtr;
};

}  // namespace Corvantis::GPU
