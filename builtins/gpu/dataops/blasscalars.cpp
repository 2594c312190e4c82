#include "dataops/blasscalars.h"

namespace Corvantis::GPU::dataops {

namespace {

// Joins the two part scalars into one complex scalar and destroys the parts.
qxArray* joinParts(qxArray* re, qxArray* im)
{
    const qxArray* parts[2] = {re, im};
    qxArray* joined = qxMustBeComplex(2, parts);
    qxDestroyArray(re);
    qxDestroyArray(im);
    return joined;
}

}  // namespace

qxArray* makeComplexScalar(double re, double im)
{
    return joinParts(qxCreateDoubleScalar(re), qxCreateDoubleScalar(im));
}

qxArray* makeComplexScalar(float re, float im)
{
    return joinParts(qxCreateSingleScalar(re), qxCreateSingleScalar(im));
}

}  // namespace Corvantis::GPU::dataops
