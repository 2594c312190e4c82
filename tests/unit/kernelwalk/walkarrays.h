// Host values of small device arrays, their transfer to and from the current device, exact
// comparison of results, and the kernel entry points a traced call looks up.
#pragma once

#include <complex>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "elementtypes.h"
#include "gpu/main/devptr.h"
#include "moduletrace.h"

namespace kernelwalk {

using Corvantis::GPU::DevPtr;
using cplx = std::complex<double>;

// A column-major rows x cols array of one element type.
struct Values {
    ElementType type;
    uint64_t rows = 0;
    uint64_t cols = 0;
    std::vector<cplx> v;

    cplx at(uint64_t r, uint64_t c) const { return v[r + c * rows]; }
};

// Small values every class holds exactly: 0 and 1 for bool, else positive integers, with
// imaginary parts for a complex type.
Values sample(const ElementType& type, uint64_t rows, uint64_t cols);
// The same shape and type with each element given by fn(row, column).
Values generate(const ElementType& type, uint64_t rows, uint64_t cols,
                const std::function<cplx(uint64_t, uint64_t)>& fn);
// The same shape with each element fn(element of in), of the given type.
Values mapped(const Values& in, const ElementType& type, const std::function<cplx(cplx)>& fn);

boost::shared_ptr<DevPtr> upload(const Values& values);
// An array of that shape on the current device, its contents the allocator's fill pattern.
boost::shared_ptr<DevPtr> uninitialised(const ElementType& type, uint64_t rows, uint64_t cols);

// The array has the expected class, complexity, sizes and (exactly) the expected elements.
void expectArray(const boost::shared_ptr<DevPtr>& actual, const Values& expected,
                 const std::string& label);

// Runs one step of a walk; a host error (a failed load with the engine's logs, a failed launch)
// becomes a test failure naming the step, and the walk goes on.
void attempt(const std::string& label, const std::function<void()>& step);

// The module's trace output while fn runs.
using gputest::traceOf;
// The entry points whose first lookup in a loaded module the trace shows.
std::set<std::string> entriesLookedUp(const std::string& trace);

}  // namespace kernelwalk
