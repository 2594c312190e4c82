// Reading the GPUArray arguments of a method.
#pragma once

#include <boost/shared_ptr.hpp>

#include "bi/carddata.h"
#include "bi/qcosbinding.h"
#include "gpu/main/devptr.h"
#include "qcos.h"
#include "qx.h"

namespace Corvantis::GPU::gpumethod {

// The device array of the one live GPUArray that the argument cell holds.
inline boost::shared_ptr<DevPtr> argumentArray(const qcos::COSValue& cell, qcos::COSClass* owner)
{
    return QCOS::cardDataFromArray(cell.array, owner, true, 1)->getDevPtr();
}

// Whether a method may change the device array of its argument object in place. arg is the
// argument's object array and array the caller's one copy of its device array. The host marks
// a temporary object; its array may still be held by another object (a cast to the array's own
// class or the complex of complex data hand back the same array), and such an array stays
// unchanged.
inline bool mayChangeInPlace(const qxArray* arg, const boost::shared_ptr<DevPtr>& array)
{
    const long ownHolders = 2;  // the argument's CardData and the caller
    return QCOS::isReusableInput(arg) && array.use_count() <= ownHolders;
}

}  // namespace Corvantis::GPU::gpumethod
