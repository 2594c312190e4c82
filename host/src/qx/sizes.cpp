// Size arguments, colon ranges and the host's size limits.
#include <cfloat>
#include <cmath>

#include "array_body.h"

using namespace qxhost;

namespace {

size_t dimensionValue(const qxArray* arg, size_t index) {
    double v = getRealAsDouble(arg, index);
    if (!std::isfinite(v) || v != std::floor(v))
        raiseError("Quivex:dims:notInteger", "Size inputs must be integers.");
    if (v <= 0) return 0;
    if (v >= 9007199254740992.0) raiseError("Quivex:array:SizeLimitExceeded", "Maximum variable size allowed by the program is exceeded.");
    return static_cast<size_t>(v);
}

void checkSizeArgument(const qxArray* arg) {
    if (!arg || arg->body->kind != BodyKind::Dense || arg->pi ||
        !((arg->flags & qxFLAG_NUMERIC) || arg->classID == qxLOGICAL_CLASS || arg->classID == qxCHAR_CLASS))
        raiseError("Quivex:dims:notNumeric", "Size inputs must be real numeric values.");
}

}  // namespace

extern "C" {

void qxGetDims(int nargs, const qxArray* const* args, size_t* dims, size_t* ndims) {
    size_t written = 0;
    if (nargs == 1) {
        const qxArray* v = args[0];
        checkSizeArgument(v);
        if (v->numel > 0 && !qxIsVector(v))
            raiseError("Quivex:dims:notVector", "Size vector must be a row vector with real elements.");
        for (size_t i = 0; i < v->numel; ++i) dims[written++] = dimensionValue(v, i);
    } else {
        for (int k = 0; k < nargs; ++k) {
            checkSizeArgument(args[k]);
            if (args[k]->numel != 1) raiseError("Quivex:dims:notScalar", "Size inputs must be scalar.");
            dims[written++] = dimensionValue(args[k], 0);
        }
    }
    if (ndims) *ndims = written;
}

double qxColonop_size(double a, double step, double b, qxClassID cls) {
    if (std::isnan(a) || std::isnan(step) || std::isnan(b) || step == 0) return 0;
    if ((step > 0 && a > b) || (step < 0 && a < b)) return 0;
    if (std::isinf(a) || std::isinf(b)) return 0;
    double q = (b - a) / step;
    if (cls != qxDOUBLE_CLASS && cls != qxSINGLE_CLASS) return std::floor(q) + 1;
    // Floating ranges accept an end point missed by rounding of (b - a) / step.
    double tol = 3.0 * DBL_EPSILON * std::fmax(std::fabs(a), std::fabs(b)) / std::fabs(step);
    return std::floor(q + std::fmax(tol, 3.0 * DBL_EPSILON * q)) + 1;
}

int qxCheckMN(int m, int n, int elementSize) {
    if (m < 0 || n < 0 || elementSize < 0)
        raiseError("Quivex:array:negativeSize", "Array dimensions must not be negative.");
    long double bytes = static_cast<long double>(m) * n * elementSize;
    if (bytes > 1099511627776.0L)
        raiseError("Quivex:array:SizeLimitExceeded", "Maximum variable size allowed by the program is exceeded.");
    return m;
}

}  // extern "C"
