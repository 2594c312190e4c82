// Reading the GPUArray arguments of a method.
#pragma once

#include <boost/shared_ptr.hpp>

#include "bi/carddata.h"
#include "bi/qcosbinding.h"
#include "gpu/main/devmethods.h"
#include "gpu/main/devptr.h"
#include "qcos.h"
#include "qx.h"
#include "util/hostarray.h"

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

// Where a method that may work in place writes: the argument's own array, with the argument
// object handed back, or a deep copy in a new object. The result object is released to the
// caller once the work succeeded, and destroyed when it fails.
class MethodDestination {
public:
    MethodDestination(const qxArray* arg, const boost::shared_ptr<DevPtr>& a, bool inPlace)
        : dst(inPlace ? a : gpuDeepCopy(a)),
          result(inPlace ? qxCreateSharedDataCopy(arg) : CardData::create(dst))
    {
    }
    const boost::shared_ptr<DevPtr>& array() const { return dst; }
    qcos::COSValue release() { return qcos::COSValue::fromArray(result.release()); }

private:
    boost::shared_ptr<DevPtr> dst;
    HostArrayGuard result;
};

}  // namespace Corvantis::GPU::gpumethod
