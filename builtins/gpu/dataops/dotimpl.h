// The dot product of two device vectors.
#pragma once

#include <boost/shared_ptr.hpp>

#include "dataops/gpublaswrapper.h"
#include "gpu/main/devptr.h"
#include "qx.h"

namespace Corvantis::GPU::dataops {

// sum over k of conj(a(k)) b(k) as a new host scalar (the caller's): single when either vector
// is single, complex when either is complex.
qxArray* dotImpl(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b);

// Raises for operands the dot product does not accept.
void validateDotInputs(const boost::shared_ptr<DevPtr>& a, const boost::shared_ptr<DevPtr>& b);

// Unconjugated dot products of vectors of one element type.
double vectorDdot(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b);
DoubleComplex vectorZdotu(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b);
float vectorSdot(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b);
SingleComplex vectorCdotu(boost::shared_ptr<DevPtr> a, boost::shared_ptr<DevPtr> b);

}  // namespace Corvantis::GPU::dataops
