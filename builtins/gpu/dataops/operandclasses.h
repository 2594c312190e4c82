// The class rules of the operations on two operands (products, dot products, left division).
#pragma once

#include <boost/shared_ptr.hpp>

#include "gpu/main/devmethods.h"
#include "gpu/main/devptr.h"

namespace Corvantis::GPU::dataops {

// Both operands in single when either is.
inline void toCommonPrecision(boost::shared_ptr<DevPtr>& a, boost::shared_ptr<DevPtr>& b)
{
    if (a->getClass() == qxSINGLE_CLASS || b->getClass() == qxSINGLE_CLASS) {
        a = gpuMustBe(a, qxSINGLE_CLASS);
        b = gpuMustBe(b, qxSINGLE_CLASS);
    }
}

// Both operands complex when either is.
inline void toCommonComplexity(boost::shared_ptr<DevPtr>& a, boost::shared_ptr<DevPtr>& b)
{
    if (a->getComplexity() == qxCOMPLEX || b->getComplexity() == qxCOMPLEX) {
        a = gpuMustBeComplex(a);
        b = gpuMustBeComplex(b);
    }
}

}  // namespace Corvantis::GPU::dataops
