// Direct reads of the host array header, and a guard for host arrays the module owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qx.h"

namespace Corvantis::GPU {

constexpr uint32_t hostSparseFlag = 0x20;
constexpr uint32_t hostNumericFlag = 0x200;
constexpr uint32_t hostReusableFlag = 0x1000;

inline uint32_t hostFlags(const qxArray* a)
{
    return a->flags;
}

// The class id; object classes (above 16) through the host.
inline qxClassID hostClassId(const qxArray* a)
{
    return a->classID > 16 ? a->_get_class_id_non_trivial() : static_cast<qxClassID>(a->classID);
}

inline uint64_t hostNumberOfDims(const qxArray* a)
{
    return a->ndims;
}

inline const size_t* hostDimensions(const qxArray* a)
{
    return a->get_dimensions();
}

// Complex: numeric with imaginary data.
inline bool hostIsComplex(const qxArray* a)
{
    return (a->flags & hostNumericFlag) != 0 && a->pi != nullptr;
}

template <typename T>
T* hostRealData(const qxArray* a)
{
    return static_cast<T*>(a->pr);
}

template <typename T>
T* hostImagData(const qxArray* a)
{
    return static_cast<T*>(a->pi);
}

// Destroys a host array on the way out unless it was released to a new owner.
class HostArrayGuard {
public:
    explicit HostArrayGuard(qxArray* a) : array_(a) {}
    ~HostArrayGuard() { qxDestroyArray(array_); }
    HostArrayGuard(const HostArrayGuard&) = delete;
    HostArrayGuard& operator=(const HostArrayGuard&) = delete;
    qxArray* get() const { return array_; }
    qxArray* release()
    {
        qxArray* a = array_;
        array_ = nullptr;
        return a;
    }

private:
    qxArray* array_;
};

}  // namespace Corvantis::GPU
