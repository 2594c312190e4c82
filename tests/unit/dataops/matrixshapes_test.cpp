// Transposes, triangular parts, the identity pattern and block copies, against results
// computed here on the host.
#include <gtest/gtest.h>

#include "dataops/copymatriximpl.h"
#include "dataops/diagimpl.h"
#include "dataops/eyeimpl.h"
#include "dataops/generictransposeimpl.h"
#include "dataops/triangularimpl.h"
#include "dataops_support.h"
#include "hosterror.h"

using namespace Corvantis::GPU;
using namespace Corvantis::GPU::dataops;
using namespace dataopstest;

namespace {

Matrix hostTranspose(const Matrix& m, bool conjugate)
{
    Matrix t{m.cols, m.rows, std::vector<cplx>(m.values.size())};
    for (uint64_t r = 0; r < m.rows; ++r) {
        for (uint64_t c = 0; c < m.cols; ++c) {
            t.values[c + r * m.cols] = conjugate ? std::conj(m.at(r, c)) : m.at(r, c);
        }
    }
    return t;
}

// The part triu (upper) or tril (lower) keeps for diagonal k.
Matrix hostTriangle(const Matrix& m, int k, bool upper)
{
    Matrix t = m;
    for (uint64_t r = 0; r < m.rows; ++r) {
        for (uint64_t c = 0; c < m.cols; ++c) {
            const int64_t d = static_cast<int64_t>(c) - static_cast<int64_t>(r);
            if (upper ? d < k : d > k) {
                t.values[r + c * m.rows] = 0;
            }
        }
    }
    return t;
}

struct ClassCase {
    qxClassID cls;
    bool complex;
};

class MatrixShapesTest : public ::testing::Test {
protected:
    void SetUp() override { CuDevMgr::getInstance().getCurrentDev(); }
};

}  // namespace

TEST_F(MatrixShapesTest, TransposeOfOddSizesAndClasses)
{
    struct Case {
        uint64_t rows, cols;
        ClassCase type;
        bool conjugate;
    };
    for (Case cs : {Case{17, 33, {qxDOUBLE_CLASS, false}, false},
                    Case{1000, 3, {qxDOUBLE_CLASS, true}, true},
                    Case{1000, 3, {qxDOUBLE_CLASS, true}, false},
                    Case{33, 17, {qxSINGLE_CLASS, true}, true},
                    Case{5, 16, {qxINT16_CLASS, false}, false},
                    Case{1, 7, {qxUINT8_CLASS, false}, false}}) {
        const Matrix m = roundedTo(sampleMatrix(cs.rows, cs.cols, cs.type.complex), cs.type.cls);
        boost::shared_ptr<DevPtr> src = upload(m, cs.type.cls, cs.type.complex);
        boost::shared_ptr<DevPtr> dst =
            uninitialised(cs.rows, cs.cols, cs.type.cls, cs.type.complex);
        transposeImpl(src, dst, cs.conjugate);
        EXPECT_EQ(dimsOf(*dst), (std::vector<uint64_t>{cs.cols, cs.rows}));
        expectNear(download(*dst), hostTranspose(m, cs.conjugate), 0.0,
                   std::to_string(cs.rows) + "x" + std::to_string(cs.cols));
        // The source is left as it was.
        expectNear(download(*src), m, 0.0, "source");
    }
}

TEST_F(MatrixShapesTest, TransposeInPlaceOfASquareMatrix)
{
    for (bool conjugate : {false, true}) {
        for (uint64_t n : {uint64_t{1}, uint64_t{16}, uint64_t{21}}) {
            const Matrix m = sampleMatrix(n, n, true);
            boost::shared_ptr<DevPtr> a = upload(m, qxDOUBLE_CLASS, true);
            const std::string trace = traceOf([&] { transposeImpl(a, a, conjugate); });
            EXPECT_TRUE(contains(trace, conjugate ? "Chose in place ctrans kernel.\n"
                                                  : "Chose in place trans kernel.\n"))
                << trace;
            expectNear(download(*a), hostTranspose(m, conjugate), 0.0,
                       "in place " + std::to_string(n));
        }
    }
}

TEST_F(MatrixShapesTest, TransposeOfAnEmptyMatrixOnlyReshapes)
{
    boost::shared_ptr<DevPtr> src = uninitialised(3, 0, qxDOUBLE_CLASS, false);
    boost::shared_ptr<DevPtr> dst = uninitialised(3, 0, qxDOUBLE_CLASS, false);
    const std::string trace = traceOf([&] { transposeImpl(src, dst, false); });
    EXPECT_EQ(dimsOf(*dst), (std::vector<uint64_t>{0, 3}));
    EXPECT_FALSE(contains(trace, "2-D invocation")) << trace;

    // No kernel is even looked up: logical data has no conjugating transpose kernel.
    boost::shared_ptr<DevPtr> logical = uninitialised(0, 4, qxLOGICAL_CLASS, false);
    EXPECT_NO_THROW(transposeImpl(logical, logical, true));
    EXPECT_EQ(dimsOf(*logical), (std::vector<uint64_t>{4, 0}));
}

TEST_F(MatrixShapesTest, TriangularParts)
{
    const Matrix m = sampleMatrix(4, 6, false);
    struct Case {
        TriangularMode mode;
        int k;
    };
    for (Case cs : {Case{TriangularUpper, 0}, Case{TriangularUpper, 2}, Case{TriangularUpper, -1},
                    Case{TriangularUpper, -9}, Case{TriangularLower, 0}, Case{TriangularLower, 3},
                    Case{TriangularLower, -2}, Case{TriangularLower, 7}}) {
        const bool upper = cs.mode == TriangularUpper;
        const std::string what = std::string(upper ? "triu " : "tril ") + std::to_string(cs.k);
        boost::shared_ptr<DevPtr> src = upload(m, qxDOUBLE_CLASS, false);
        boost::shared_ptr<DevPtr> dst = uninitialised(4, 6, qxDOUBLE_CLASS, false);
        triangularImpl(src, dst, cs.k, cs.mode);
        expectNear(download(*dst), hostTriangle(m, cs.k, upper), 0.0, what);
        // In place.
        triangularImpl(src, src, cs.k, cs.mode);
        expectNear(download(*src), hostTriangle(m, cs.k, upper), 0.0, what + " in place");
    }

    // The unit lower factor of a complex single 5 x 3 matrix, in place.
    const Matrix c = roundedTo(sampleMatrix(5, 3, true), qxSINGLE_CLASS);
    Matrix unitLower = hostTriangle(c, -1, false);
    for (uint64_t i = 0; i < 3; ++i) {
        unitLower.values[i + i * 5] = 1.0;
    }
    boost::shared_ptr<DevPtr> a = upload(c, qxSINGLE_CLASS, true);
    triangularImpl(a, a, 0, TriangularLowerUnitDiagonal);
    expectNear(download(*a), unitLower, 0.0, "triloneondiag");
}

TEST_F(MatrixShapesTest, TriangularKernelIsLookedUpForEmptyMatricesAndUnknownModes)
{
    // Empty: nothing to write, but the kernel must exist (no unit lower factor of int8 data).
    boost::shared_ptr<DevPtr> empty = uninitialised(0, 3, qxINT8_CLASS, false);
    EXPECT_NO_THROW(triangularImpl(empty, empty, 0, TriangularUpper));
    EXPECT_EQ(errorIdOf([&] { triangularImpl(empty, empty, 0, TriangularLowerUnitDiagonal); }),
              "zephyrix:gpu:NoKernel");
    boost::shared_ptr<DevPtr> a = upload(sampleMatrix(2, 2, false), qxDOUBLE_CLASS, false);
    EXPECT_EQ(errorIdOf([&] { triangularImpl(a, a, 0, static_cast<TriangularMode>(3)); }),
              "zephyrix:gpu:NoKernel");
}

TEST_F(MatrixShapesTest, EyeWritesOnesOnTheDiagonalOfZeros)
{
    for (ClassCase type : {ClassCase{qxDOUBLE_CLASS, false}, ClassCase{qxSINGLE_CLASS, false},
                           ClassCase{qxINT32_CLASS, false}}) {
        for (auto [rows, cols] : {std::pair<uint64_t, uint64_t>{2, 5}, {5, 2}, {3, 3}}) {
            boost::shared_ptr<DevPtr> a =
                upload(Matrix{rows, cols, std::vector<cplx>(rows * cols)}, type.cls, false);
            eyeImpl(a);
            Matrix expected{rows, cols, std::vector<cplx>(rows * cols)};
            for (uint64_t i = 0; i < std::min(rows, cols); ++i) {
                expected.values[i + i * rows] = 1.0;
            }
            expectNear(download(*a), expected, 0.0, qxArrayClassIDName(type.cls));
        }
    }
    // 0 x 4: no element to write, but the kernel is looked up (there is no logical eye).
    boost::shared_ptr<DevPtr> empty = uninitialised(0, 4, qxDOUBLE_CLASS, false);
    EXPECT_NO_THROW(eyeImpl(empty));
    boost::shared_ptr<DevPtr> logical = uninitialised(0, 4, qxLOGICAL_CLASS, false);
    EXPECT_EQ(errorIdOf([&] { eyeImpl(logical); }), "zephyrix:gpu:NoKernel");
}

TEST_F(MatrixShapesTest, CopyMatrixMovesABlockBetweenLeadingDimensions)
{
    const Matrix src = sampleMatrix(5, 4, true);
    boost::shared_ptr<DevPtr> s = upload(src, qxDOUBLE_CLASS, true);
    const Matrix before = sampleMatrix(7, 3, true, 100.0);
    boost::shared_ptr<DevPtr> d = upload(before, qxDOUBLE_CLASS, true);
    // The 3 x 2 block at the start of src (leading dimension 5) into dst (leading dimension 7).
    copyMatrix(s, 5, d, 7, 3, 2);
    Matrix expected = before;
    for (uint64_t c = 0; c < 2; ++c) {
        for (uint64_t r = 0; r < 3; ++r) {
            expected.values[r + c * 7] = src.at(r, c);
        }
    }
    expectNear(download(*d), expected, 0.0, "block");
}

TEST_F(MatrixShapesTest, CopyMatrixRefusesOversizedBlocksBeforeAnyKernelLookup)
{
    // int32 has no copy kernel: a lookup would raise NoKernel instead.
    boost::shared_ptr<DevPtr> small = uninitialised(2, 3, qxINT32_CLASS, false);
    boost::shared_ptr<DevPtr> large = uninitialised(4, 4, qxINT32_CLASS, false);
    EXPECT_HOST_ERROR(copyMatrix(small, 2, large, 4, 3, 3), "zephyrix:gpu:CopyFromSmallInput",
                      "The input array is smaller than the amount of data to copy.");
    EXPECT_HOST_ERROR(copyMatrix(large, 4, small, 2, 3, 3), "zephyrix:gpu:CopyToSmallOutput",
                      "The output array is smaller than the amount of data to copy.");
    // A count beyond 32 bits is not wrapped to a small one, and a negative one is huge.
    EXPECT_EQ(errorIdOf([&] { copyMatrix(large, 4, large, 4, 65536, 65536); }),
              "zephyrix:gpu:CopyFromSmallInput");
    EXPECT_EQ(errorIdOf([&] { copyMatrix(large, 4, large, 4, -1, 2); }),
              "zephyrix:gpu:CopyFromSmallInput");
    EXPECT_EQ(errorIdOf([&] { copyMatrix(large, 4, small, 2, 2, 3); }), "zephyrix:gpu:NoKernel");
}

TEST_F(MatrixShapesTest, DiagonalsOfAFourByThreeMatrix)
{
    const Matrix m = sampleMatrix(4, 3, true);
    boost::shared_ptr<DevPtr> a = upload(m, qxDOUBLE_CLASS, true);
    for (int64_t k = -4; k <= 3; ++k) {
        const uint64_t r0 = k < 0 ? static_cast<uint64_t>(-k) : 0;
        const uint64_t c0 = k > 0 ? static_cast<uint64_t>(k) : 0;
        Matrix expected{0, 1, {}};
        for (uint64_t i = 0; r0 + i < 4 && c0 + i < 3; ++i) {
            expected.values.push_back(m.at(r0 + i, c0 + i));
        }
        expected.rows = expected.values.size();
        boost::shared_ptr<DevPtr> d = diagMatrixToVector(a, k);
        EXPECT_EQ(dimsOf(*d), (std::vector<uint64_t>{expected.rows, 1})) << k;
        expectNear(download(*d), expected, 0.0, "k = " + std::to_string(k));
    }
    boost::shared_ptr<DevPtr> empty = uninitialised(0, 3, qxSINGLE_CLASS, false);
    boost::shared_ptr<DevPtr> d = diagMatrixToVector(empty, 1);
    EXPECT_EQ(dimsOf(*d), (std::vector<uint64_t>{0, 0}));
    EXPECT_EQ(d->getClass(), qxSINGLE_CLASS);
}

TEST_F(MatrixShapesTest, DiagonalMatrixFromAVector)
{
    struct Case {
        uint64_t rows, cols;
        int64_t k;
    };
    for (Case cs : {Case{3, 1, -2}, Case{1, 3, 1}, Case{4, 1, 0}, Case{0, 1, 2}}) {
        const uint64_t n = cs.rows * cs.cols;
        const Matrix v = sampleMatrix(cs.rows, cs.cols, true);
        const uint64_t side = n + static_cast<uint64_t>(cs.k < 0 ? -cs.k : cs.k);
        Matrix expected{side, side, std::vector<cplx>(side * side)};
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t r = i + (cs.k < 0 ? -cs.k : 0), c = i + (cs.k > 0 ? cs.k : 0);
            expected.values[r + c * side] = v.values[i];
        }
        boost::shared_ptr<DevPtr> m = diagVectorToMatrix(upload(v, qxDOUBLE_CLASS, true), cs.k);
        EXPECT_EQ(m->getComplexity(), qxCOMPLEX);
        expectNear(download(*m), expected, 0.0, "k = " + std::to_string(cs.k));
    }

    // A diagonal beyond 32 bits cannot be placed in a matrix whose side fits them.
    boost::shared_ptr<DevPtr> v = upload(sampleMatrix(3, 1, false), qxDOUBLE_CLASS, false);
    for (int64_t k : {int64_t{4294967297LL}, int64_t{-2147483647LL}, INT64_MIN}) {
        EXPECT_HOST_ERROR(diagVectorToMatrix(v, k), "zephyrix:gpu:InvalidElementCount",
                          "Value out of range for element count.");
    }
}
