// Array helpers on device arrays: shape tests, zero, constant and colon arrays, copies, casts,
// real and imaginary parts, conjugates, complex combination and element-wise equality.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"
#include "gpu/main/gpuexport.h"
#include "qx.h"

namespace Corvantis::GPU {

// Two dimensions, both 0.
GPU_EXPORT bool gpuIsSquareEmptyMatrix(const boost::shared_ptr<DevPtr>& a);
// Two dimensions, the first or the second of them 1.
GPU_EXPORT bool gpuIsVector(const boost::shared_ptr<DevPtr>& a);
// 1-based index of the first size that is not 1; 1 when there is none.
GPU_EXPORT uint64_t gpuFirstNonSingletonDimension(const boost::shared_ptr<DevPtr>& a);

// Real rows x cols arrays on the current device; their contents are the fill pattern.
GPU_EXPORT boost::shared_ptr<DevPtr> gpuCreateDoubleMatrix(uint64_t rows, uint64_t cols);
GPU_EXPORT boost::shared_ptr<DevPtr> gpuCreateSingleMatrix(uint64_t rows, uint64_t cols);
// Logical 1x1 holding value, on the current device.
GPU_EXPORT boost::shared_ptr<DevPtr> gpuCreateLogicalScalar(bool value);

// A new array with the same shape, class and data, on the input's device.
GPU_EXPORT boost::shared_ptr<DevPtr> gpuDeepCopy(boost::shared_ptr<DevPtr> a);
// The input itself when it has class target, else a converted copy.
GPU_EXPORT boost::shared_ptr<DevPtr> gpuMustBe(boost::shared_ptr<DevPtr> a, qxClassID target);
// Complex array of re's class from a real and an imaginary part; a part flagged as scalar
// gives its one element to every element of the result.
GPU_EXPORT boost::shared_ptr<DevPtr> gpuComplex(boost::shared_ptr<DevPtr> re, bool reIsScalar,
                                                boost::shared_ptr<DevPtr> im, bool imIsScalar);
// The input itself when complex, else a complex copy with zero imaginary parts.
GPU_EXPORT boost::shared_ptr<DevPtr> gpuMustBeComplex(boost::shared_ptr<DevPtr> a);

// Arrays of that shape on the current device: every byte 0, or every element equal to the
// host scalar value (its class and complexity).
GPU_EXPORT boost::shared_ptr<DevPtr> gpuZeros(uint64_t ndims, const uint64_t* dims,
                                              qxClassID classId, qxComplexity complexity);
GPU_EXPORT boost::shared_ptr<DevPtr> gpuGenericOnes(uint64_t ndims, const uint64_t* dims,
                                                    const qxArray* value);
// Double row of the host colon count of (a, b, c); element k is a + k * b.
GPU_EXPORT boost::shared_ptr<DevPtr> gpuIntColon(double a, double b, double c);

// Real part, imaginary part and complex conjugate. With reuse, a real input is handed back
// itself by gpuReal and gpuConj, and a complex input is conjugated in place by gpuConj.
GPU_EXPORT boost::shared_ptr<DevPtr> gpuReal(boost::shared_ptr<DevPtr> a, bool reuse);
GPU_EXPORT boost::shared_ptr<DevPtr> gpuImag(boost::shared_ptr<DevPtr> a, bool reuse);
GPU_EXPORT boost::shared_ptr<DevPtr> gpuConj(boost::shared_ptr<DevPtr> a, bool reuse);

// Logical numel(a) x 1: element i true when a(i) equals b(i); NaNs unequal, or equal.
GPU_EXPORT boost::shared_ptr<DevPtr> gpuIsEqualElementwise(const boost::shared_ptr<DevPtr>& a,
                                                           const boost::shared_ptr<DevPtr>& b);
GPU_EXPORT boost::shared_ptr<DevPtr> gpuIsEqualWithEqualNaNsElementwise(
    const boost::shared_ptr<DevPtr>& a, const boost::shared_ptr<DevPtr>& b);

}  // namespace Corvantis::GPU
