// SUM, PROD, ANY and ALL of a device array along one dimension.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"
#include "gpu/main/reductionkernelinvocation.h"
#include "qx.h"

namespace Corvantis::GPU::dataops {

// How SUM and PROD accumulate: in the input's class, or in double.
enum AccumulationType {
    ACCUMULATE_NATIVE = 0,
    ACCUMULATE_DOUBLE = 1,
};

// Dimensions are 1-based; 0 asks for the first non-singleton dimension.
boost::shared_ptr<DevPtr> reductionSum(boost::shared_ptr<DevPtr> in, uint64_t dim,
                                       AccumulationType accumulation);
boost::shared_ptr<DevPtr> reductionProd(boost::shared_ptr<DevPtr> in, uint64_t dim,
                                        AccumulationType accumulation);
boost::shared_ptr<DevPtr> reductionAny(boost::shared_ptr<DevPtr> in, uint64_t dim);
boost::shared_ptr<DevPtr> reductionAll(boost::shared_ptr<DevPtr> in, uint64_t dim);

// The steps of the reductions.

// Sizes of the result of reducing along dim: that size set to 1 (nothing changes for a
// dimension past the last); a 0-by-0 input reduced along the default dimension gives 1-by-1.
std::vector<uint64_t> reducedDimensions(const boost::shared_ptr<DevPtr>& in, uint64_t dim);
// Size in dimension dim, 1 past the last dimension.
uint64_t sizeInDim(const boost::shared_ptr<DevPtr>& in, uint64_t dim);
bool isSingletonInDim(const boost::shared_ptr<DevPtr>& in, uint64_t dim);
// 0 becomes the first non-singleton dimension.
uint64_t resolveReductionDim(const boost::shared_ptr<DevPtr>& in, uint64_t dim);

// Reduces a non-empty input along a non-singleton dimension.
boost::shared_ptr<DevPtr> reduceAlongDim(boost::shared_ptr<DevPtr> in, uint64_t dim,
                                         ReductionOp op, qxClassID outClass,
                                         qxComplexity outComplexity);
boost::shared_ptr<DevPtr> vectorReduce(boost::shared_ptr<DevPtr> in, ReductionOp op,
                                       qxClassID outClass, qxComplexity outComplexity);
boost::shared_ptr<DevPtr> reduceAlongFirstNonSingleton(boost::shared_ptr<DevPtr> in,
                                                       ReductionOp op, qxClassID outClass,
                                                       qxComplexity outComplexity);
boost::shared_ptr<DevPtr> stridedReduce(boost::shared_ptr<DevPtr> in, uint64_t dim,
                                        ReductionOp op, qxClassID outClass,
                                        qxComplexity outComplexity);
// At most two segmented passes, down to wantedNumel values (a 1 x wantedNumel array).
boost::shared_ptr<DevPtr> segmentedReduce(boost::shared_ptr<DevPtr> in, ReductionOp op,
                                          qxClassID outClass, qxComplexity outComplexity,
                                          uint64_t wantedNumel);
// One pass of the segmented kernel: a 1 x numSegments array.
boost::shared_ptr<DevPtr> segmentedReductionPass(boost::shared_ptr<DevPtr> in, ReductionOp op,
                                                 uint64_t numSegments, qxClassID outClass,
                                                 qxComplexity outComplexity);
// Logical array of the input's shape: true where the element is not zero (mode 0), or
// neither zero nor NaN (mode 1).
boost::shared_ptr<DevPtr> notZeroCheck(boost::shared_ptr<DevPtr> in, int mode);
// The host scalar 1 of the class and complexity; the caller destroys it.
qxArray* makeOneScalar(qxClassID cls, qxComplexity complexity);

}  // namespace Corvantis::GPU::dataops
