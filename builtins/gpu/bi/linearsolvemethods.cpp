#include "bi/linearsolvemethods.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "bi/carddata.h"
#include "bi/methodarguments.h"
#include "dataops/copymatriximpl.h"
#include "dataops/luimpl.h"
#include "dataops/mldivideimpl.h"
#include "dataops/triangularimpl.h"
#include "gpu/main/devmethods.h"
#include "util/gpuutil.h"
#include "util/hostarray.h"

namespace Corvantis::GPU::gpumethod {

namespace {

const char* const gpuArrayScalar = "zephyrix.gpu.GPUArray scalar";

boost::shared_ptr<DevPtr> realZeros(uint64_t rows, uint64_t cols, qxClassID cls)
{
    const uint64_t dims[2] = {rows, cols};
    return gpuZeros(2, dims, cls, qxREAL);
}

// The device array of the first rows x cols block, as a matrix: only the first two
// dimensions of an array count for its factors.
boost::shared_ptr<DevPtr> asMatrix(const boost::shared_ptr<DevPtr>& a, int rows, int cols)
{
    if (a->getNDims() == 2) {
        return a;
    }
    const uint64_t dims[2] = {static_cast<uint64_t>(rows), static_cast<uint64_t>(cols)};
    boost::shared_ptr<DevPtr> matrix =
        DevPtr::build(2, dims, a->getClass(), a->getComplexity(), a->getDevice());
    dataops::copyMatrix(a, rows, matrix, rows, rows, cols);
    return matrix;
}

struct Factors {
    boost::shared_ptr<DevPtr> lower;
    boost::shared_ptr<DevPtr> upper;
    std::vector<int64_t> pivots;
};

// The unit lower m x p and upper p x n factors of a non-empty single or double matrix.
Factors factorize(const boost::shared_ptr<DevPtr>& a)
{
    const int m = elementCountToInt(a->getDimensions()[0]);
    const int n = elementCountToInt(a->getDimensions()[1]);
    if (!a->isFloat()) {
        qxErrMsgIdAndTxt("zephyrix:gpu:hLu:UnsupportedClass",
                         "LU is supported only for single and double.");
    }
    Factors f;
    f.pivots.assign(static_cast<size_t>(std::min(m, n)), 0);
    int64_t info = -9;
    const boost::shared_ptr<DevPtr> lu = dataops::luImpl(asMatrix(a, m, n), f.pivots.data(), &info);

    const boost::shared_ptr<CuDev> device = lu->getDevice();
    if (m < n) {
        const uint64_t dims[2] = {static_cast<uint64_t>(m), static_cast<uint64_t>(m)};
        f.lower = DevPtr::build(2, dims, lu->getClass(), lu->getComplexity(), device);
        dataops::copyMatrix(lu, m, f.lower, m, m, m);
        dataops::triangularImpl(f.lower, f.lower, 0, dataops::TriangularLowerUnitDiagonal);
        dataops::triangularImpl(lu, lu, 0, dataops::TriangularUpper);
        f.upper = lu;
    } else {
        const uint64_t dims[2] = {static_cast<uint64_t>(n), static_cast<uint64_t>(n)};
        f.upper = DevPtr::build(2, dims, lu->getClass(), lu->getComplexity(), device);
        dataops::copyMatrix(lu, m, f.upper, n, n, n);
        dataops::triangularImpl(lu, lu, 0, dataops::TriangularLowerUnitDiagonal);
        f.lower = lu;
        dataops::triangularImpl(f.upper, f.upper, 0, dataops::TriangularUpper);
    }
    return f;
}

// 1, 2, ..., m as a host double row.
qxArray* identityPermutation(int64_t m)
{
    qxArray* p = qxCreateDoubleMatrix_730(1, static_cast<size_t>(m), qxREAL);
    double* rows = qxGetPr(p);
    for (int64_t i = 0; i < m; ++i) {
        rows[i] = static_cast<double>(i + 1);
    }
    return p;
}

// The upload of a host row, which is destroyed.
qxArray* uploadRow(qxArray* row)
{
    HostArrayGuard host(row);
    return CardData::create(host.get());
}

}  // namespace

qxArray* pivotsToPermutation(const int64_t* pivots, int64_t count, int64_t m)
{
    qxArray* p = identityPermutation(m);
    double* rows = qxGetPr(p);
    for (int64_t i = 0; i < count && i < m; ++i) {
        const int64_t other = pivots[i];
        if (other >= 1 && other <= m) {
            std::swap(rows[i], rows[other - 1]);
        }
    }
    return p;
}

HiddenLuMethod::HiddenLuMethod(qcos::COSClass* owner) : MethodInfoBase(owner)
{
    signature->addOutput(gpuArrayScalar);
    signature->addOutput(gpuArrayScalar);
    signature->addOutput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
    signature->addInput("string");
}

const char* HiddenLuMethod::getName() const
{
    return "hLu";
}

bool HiddenLuMethod::isVisible() const
{
    return false;
}

void HiddenLuMethod::invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                            const qcos::COSValue* in)
{
    const boost::shared_ptr<DevPtr> a = argumentArray(in[0], owner);
    const uint64_t m = a->getDimensions()[0];
    const uint64_t n = a->getDimensions()[1];

    boost::shared_ptr<DevPtr> lower;
    boost::shared_ptr<DevPtr> upper;
    qxArray* permutation = nullptr;
    if (m == 0) {
        lower = realZeros(0, 0, a->getClass());
        upper = a;
        permutation = CardData::create(realZeros(1, 0, qxDOUBLE_CLASS));
    } else if (n == 0) {
        lower = a;
        upper = realZeros(0, 0, a->getClass());
        permutation = uploadRow(identityPermutation(static_cast<int64_t>(m)));
    } else {
        Factors f = factorize(a);
        lower = f.lower;
        upper = f.upper;
        permutation = uploadRow(pivotsToPermutation(
            f.pivots.data(), static_cast<int64_t>(f.pivots.size()), static_cast<int64_t>(m)));
    }
    HostArrayGuard p(permutation);
    HostArrayGuard l(CardData::create(lower));
    HostArrayGuard u(CardData::create(upper));
    out[0] = qcos::COSValue::fromArray(l.release());
    out[1] = qcos::COSValue::fromArray(u.release());
    out[2] = qcos::COSValue::fromArray(p.release());
    nout = 3;
}

HiddenMldivideMethod::HiddenMldivideMethod(qcos::COSClass* owner) : MethodInfoBase(owner)
{
    signature->addOutput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
    signature->addInput(gpuArrayScalar);
}

const char* HiddenMldivideMethod::getName() const
{
    return "hMldivide";
}

bool HiddenMldivideMethod::isVisible() const
{
    return false;
}

void HiddenMldivideMethod::invoke(void*, unsigned int& nout, qcos::COSValue* out, int,
                                  const qcos::COSValue* in)
{
    const boost::shared_ptr<DevPtr> a = argumentArray(in[0], owner);
    const boost::shared_ptr<DevPtr> b = argumentArray(in[1], owner);
    out[0] = qcos::COSValue::fromArray(CardData::create(dataops::mldivideImpl(a, b)));
    nout = 1;
}

}  // namespace Corvantis::GPU::gpumethod
