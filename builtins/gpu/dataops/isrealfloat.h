// The operand test of the named operations.
#pragma once

#include "gpu/main/devptr.h"

namespace Corvantis::GPU::dataops {

// Real single or double data.
inline bool isRealFloat(const DevPtr& x)
{
    return x.getComplexity() == qxREAL &&
           (x.getClass() == qxDOUBLE_CLASS || x.getClass() == qxSINGLE_CLASS);
}

}  // namespace Corvantis::GPU::dataops
