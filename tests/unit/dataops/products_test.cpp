// Matrix and dot products against products computed here, for every accepted class pair and
// shape branch, with MAGMA's and CUBLAS's real gemm; the refused inputs.
#include <gtest/gtest.h>

#include "dataops/dotimpl.h"
#include "dataops/gpublaswrapper.h"
#include "dataops/mtimesimpl.h"
#include "dataops_support.h"
#include "hosterror.h"

using namespace Corvantis::GPU;
using namespace Corvantis::GPU::dataops;
using namespace dataopstest;

namespace {

struct Operand {
    qxClassID cls;
    bool complex;
};

std::string describe(Operand o)
{
    return std::string(o.complex ? "complex " : "real ") + qxArrayClassIDName(o.cls);
}

const std::vector<Operand> floatOperands = {{qxDOUBLE_CLASS, false},
                                            {qxDOUBLE_CLASS, true},
                                            {qxSINGLE_CLASS, false},
                                            {qxSINGLE_CLASS, true}};

class ProductsTest : public CublasOffTest {};

}  // namespace

TEST_F(ProductsTest, EveryClassPairAndShapeBranch)
{
    struct Shape {
        uint64_t m, k, n;
        bool gemm;
    };
    const std::vector<Shape> shapes = {
        {4, 3, 5, true},    // matrix times matrix
        {40, 33, 17, true}, // larger, odd sizes
        {4, 3, 1, false},   // matrix times column
        {1, 3, 5, false},   // row times matrix
        {1, 6, 1, false},   // row times column
        {1, 1, 1, false}};
    for (int cublas : {0, 1}) {
        setUseCublas(cublas);
        for (Operand x : floatOperands) {
            for (Operand y : floatOperands) {
                const bool single = x.cls == qxSINGLE_CLASS || y.cls == qxSINGLE_CLASS;
                const bool complex = x.complex || y.complex;
                for (Shape s : shapes) {
                    const std::string what = describe(x) + " x " + describe(y) + " " +
                                             std::to_string(s.m) + "x" + std::to_string(s.k) +
                                             "x" + std::to_string(s.n) +
                                             (cublas ? " cublas" : " magma");
                    const Matrix a = roundedTo(sampleMatrix(s.m, s.k, x.complex, 0.5), x.cls);
                    const Matrix b = roundedTo(sampleMatrix(s.k, s.n, y.complex, -1.5), y.cls);
                    boost::shared_ptr<DevPtr> c;
                    const std::string trace = traceOf(
                        [&] { c = mtimesImpl(upload(a, x.cls, x.complex), upload(b, y.cls, y.complex)); });
                    EXPECT_EQ(c->getClass(), single ? qxSINGLE_CLASS : qxDOUBLE_CLASS) << what;
                    EXPECT_EQ(c->getComplexity(), complex ? qxCOMPLEX : qxREAL) << what;
                    EXPECT_EQ(dimsOf(*c), (std::vector<uint64_t>{s.m, s.n})) << what;
                    expectNear(download(*c), hostProduct(a, b), single ? 1e-5 : 1e-12, what);
                    if (!complex) {
                        // Only the matrix-matrix branch reaches gemm, through the library the
                        // switch names.
                        const std::string routine = std::string(cublas ? "Using CUBLAS " : "Using MAGMA ") +
                                                    (single ? "SGEMM" : "DGEMM");
                        EXPECT_EQ(contains(trace, routine), s.gemm) << what << "\n" << trace;
                    }
                }
            }
        }
    }
}

TEST_F(ProductsTest, EmptyProductsAreRealZerosOfTheClassOfA)
{
    struct Case {
        uint64_t m, k, n;
    };
    for (Case s : {Case{2, 0, 3}, Case{0, 2, 3}, Case{3, 2, 0}, Case{0, 0, 0}}) {
        for (bool complex : {false, true}) {
            const std::string what = std::to_string(s.m) + "x" + std::to_string(s.k) + "x" +
                                     std::to_string(s.n) + (complex ? " complex" : " real");
            boost::shared_ptr<DevPtr> a = uninitialised(s.m, s.k, qxDOUBLE_CLASS, complex);
            boost::shared_ptr<DevPtr> b = uninitialised(s.k, s.n, qxSINGLE_CLASS, complex);
            boost::shared_ptr<DevPtr> c;
            const std::string trace = traceOf([&] { c = mtimesImpl(a, b); });
            EXPECT_FALSE(contains(trace, "GEMM")) << what;
            EXPECT_EQ(dimsOf(*c), (std::vector<uint64_t>{s.m, s.n})) << what;
            EXPECT_EQ(c->getClass(), qxSINGLE_CLASS) << what;
            EXPECT_EQ(c->getComplexity(), qxREAL) << what;
            expectNear(download(*c), Matrix{s.m, s.n, std::vector<cplx>(s.m * s.n)}, 0.0, what);
        }
    }
}

TEST_F(ProductsTest, RefusedInputs)
{
    boost::shared_ptr<DevPtr> a = upload(sampleMatrix(2, 3, false), qxDOUBLE_CLASS, false);
    boost::shared_ptr<DevPtr> b = upload(sampleMatrix(3, 2, false), qxDOUBLE_CLASS, false);
    boost::shared_ptr<DevPtr> i32 = upload(sampleMatrix(3, 2, false), qxINT32_CLASS, false);
    boost::shared_ptr<DevPtr> logical = uninitialised(2, 3, qxLOGICAL_CLASS, false);
    const uint64_t dims3[3] = {3, 2, 2};
    boost::shared_ptr<DevPtr> cube =
        DevPtr::build(3, dims3, qxDOUBLE_CLASS, qxREAL, CuDevMgr::getInstance().getCurrentDev());
    for (auto [x, y] : {std::pair{a, i32}, std::pair{logical, b}, std::pair{a, cube},
                        std::pair{cube, b}, std::pair{a, a}}) {
        EXPECT_HOST_ERROR(mtimesImpl(x, y), "zephyrix:gpu:mtimes:InvalidInput", "Inputs are invalid.");
    }
}

TEST_F(ProductsTest, OperandOfAFormerDeviceIsRefused)
{
    boost::shared_ptr<DevPtr> stale = upload(sampleMatrix(2, 2, false), qxDOUBLE_CLASS, false);
    CuDevMgr::getInstance().selectDev(1);
    boost::shared_ptr<DevPtr> fresh = upload(sampleMatrix(2, 2, false), qxDOUBLE_CLASS, false);
    EXPECT_HOST_ERROR(mtimesImpl(fresh, stale), "zephyrix:gpu:NoDevice",
                      "The device being used is no longer current.");
    EXPECT_HOST_ERROR(mtimesImpl(stale, fresh), "zephyrix:gpu:NoDevice",
                      "The device being used is no longer current.");
    EXPECT_HOST_ERROR(qxDestroyArray(dotImpl(fresh, stale)), "zephyrix:gpu:dot:InvalidInput",
                      "DOT is supported only for vector input.");
    boost::shared_ptr<DevPtr> staleVector = stale;
    staleVector->reshape({4, 1});
    boost::shared_ptr<DevPtr> freshVector = upload(sampleMatrix(4, 1, false), qxDOUBLE_CLASS, false);
    EXPECT_HOST_ERROR(qxDestroyArray(dotImpl(freshVector, staleVector)), "zephyrix:gpu:NoDevice",
                      "The device being used is no longer current.");
}

namespace {

// The host scalar's class, complexity and value; destroys it.
struct HostScalar {
    qxClassID cls;
    bool complex;
    cplx value;
};

HostScalar take(qxArray* s)
{
    HostScalar h{qxGetClassID(s), qxIsComplex(s),
                 cplx(qxhost::getRealAsDouble(s, 0), qxhost::getImagAsDouble(s, 0))};
    EXPECT_EQ(qxGetNumberOfElements(s), 1u);
    qxDestroyArray(s);
    return h;
}

}  // namespace

TEST_F(ProductsTest, DotConjugatesItsFirstOperand)
{
    for (Operand x : floatOperands) {
        for (Operand y : floatOperands) {
            const std::string what = describe(x) + " . " + describe(y);
            const Matrix a = roundedTo(sampleMatrix(1, 7, x.complex, 0.5), x.cls);
            const Matrix b = roundedTo(sampleMatrix(7, 1, y.complex, 2.0), y.cls);
            cplx expected = 0;
            for (size_t i = 0; i < 7; ++i) {
                expected += std::conj(a.values[i]) * b.values[i];
            }
            boost::shared_ptr<DevPtr> da = upload(a, x.cls, x.complex);
            const HostScalar r = take(dotImpl(da, upload(b, y.cls, y.complex)));
            const bool single = x.cls == qxSINGLE_CLASS || y.cls == qxSINGLE_CLASS;
            EXPECT_EQ(r.cls, single ? qxSINGLE_CLASS : qxDOUBLE_CLASS) << what;
            EXPECT_EQ(r.complex, x.complex || y.complex) << what;
            EXPECT_LE(std::abs(r.value - expected), (single ? 1e-5 : 1e-12) * std::abs(expected))
                << what << ": " << r.value << " vs " << expected;
            // The caller's operand is not conjugated.
            expectNear(download(*da), a, 0.0, what + " operand");
        }
    }

    // Two empty vectors: a host zero.
    const HostScalar empty = take(dotImpl(uninitialised(1, 0, qxDOUBLE_CLASS, false),
                                          uninitialised(0, 1, qxDOUBLE_CLASS, false)));
    EXPECT_EQ(empty.cls, qxDOUBLE_CLASS);
    EXPECT_EQ(empty.value, cplx(0));
}

TEST_F(ProductsTest, DotRefusedInputs)
{
    boost::shared_ptr<DevPtr> square = uninitialised(2, 2, qxDOUBLE_CLASS, false);
    boost::shared_ptr<DevPtr> v4 = upload(sampleMatrix(4, 1, false), qxDOUBLE_CLASS, false);
    boost::shared_ptr<DevPtr> v3 = upload(sampleMatrix(1, 3, false), qxDOUBLE_CLASS, false);
    boost::shared_ptr<DevPtr> i4 = upload(sampleMatrix(4, 1, false), qxINT32_CLASS, false);
    EXPECT_HOST_ERROR(qxDestroyArray(dotImpl(square, v4)), "zephyrix:gpu:dot:InvalidInput",
                      "DOT is supported only for vector input.");
    EXPECT_HOST_ERROR(qxDestroyArray(dotImpl(v4, v3)), "zephyrix:gpu:dot:InputSizeMismatch",
                      "Inputs must be the same size.");
    EXPECT_HOST_ERROR(qxDestroyArray(dotImpl(i4, v4)), "zephyrix:gpu:dot:UnsupportedClass",
                      "DOT is supported only for single and double.");
}
