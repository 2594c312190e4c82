// LU factorization with partial pivoting of a device matrix.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "gpu/main/devptr.h"

namespace Corvantis::GPU::dataops {

// The packed factors of a (m x n, single or double, real or complex) as a new array of a's
// shape on a's device: U on and above the diagonal, L below it (unit diagonal implied). ipiv
// receives the min(m, n) 1-based row interchanges; info is 0, or the 1-based position of an
// exact zero on U's diagonal. Any other class gives an empty pointer and no device work.
boost::shared_ptr<DevPtr> luImpl(boost::shared_ptr<DevPtr> a, int64_t* ipiv, int64_t* info);

// The factorizations of one element type, given the library's block size nb.
boost::shared_ptr<DevPtr> luImplSingle(boost::shared_ptr<DevPtr> a, int64_t* ipiv, int64_t nb,
                                       int64_t* info);
boost::shared_ptr<DevPtr> luImplComplexSingle(boost::shared_ptr<DevPtr> a, int64_t* ipiv,
                                              int64_t nb, int64_t* info);
boost::shared_ptr<DevPtr> luImplDouble(boost::shared_ptr<DevPtr> a, int64_t* ipiv, int64_t nb,
                                       int64_t* info);
boost::shared_ptr<DevPtr> luImplComplexDouble(boost::shared_ptr<DevPtr> a, int64_t* ipiv,
                                              int64_t nb, int64_t* info);

// Leading dimension of the padded copy that is factored: max(m, n) rounded up to a multiple
// of 32.
int64_t luLeadingDimension(int64_t m, int64_t n);

}  // namespace Corvantis::GPU::dataops
