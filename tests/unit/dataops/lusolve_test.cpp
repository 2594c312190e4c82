// LU factorization and left division against results computed here.
#include <algorithm>

#include <gtest/gtest.h>

#include "dataops/luimpl.h"
#include "dataops/mldivideimpl.h"
#include "dataops_support.h"
#include "hosterror.h"

using namespace Corvantis::GPU;
using namespace Corvantis::GPU::dataops;
using namespace dataopstest;

namespace {

// L (unit lower, m x min(m, n)) times U (upper, min(m, n) x n) from the packed factors.
Matrix productOfFactors(const Matrix& packed)
{
    const uint64_t m = packed.rows, n = packed.cols, p = std::min(m, n);
    Matrix l{m, p, std::vector<cplx>(m * p)};
    Matrix u{p, n, std::vector<cplx>(p * n)};
    for (uint64_t c = 0; c < n; ++c) {
        for (uint64_t r = 0; r < m; ++r) {
            if (r > c && c < p) {
                l.values[r + c * m] = packed.at(r, c);
            } else if (r <= c && r < p) {
                u.values[r + c * p] = packed.at(r, c);
            }
        }
    }
    for (uint64_t i = 0; i < p; ++i) {
        l.values[i + i * m] = 1.0;
    }
    return hostProduct(l, u);
}

// A with its rows interchanged as the 1-based pivots say, in order.
Matrix permutedRows(const Matrix& a, const std::vector<int64_t>& pivots)
{
    std::vector<uint64_t> order(a.rows);
    for (uint64_t i = 0; i < a.rows; ++i) {
        order[i] = i;
    }
    for (size_t i = 0; i < pivots.size(); ++i) {
        EXPECT_GE(pivots[i], static_cast<int64_t>(i + 1));
        EXPECT_LE(pivots[i], static_cast<int64_t>(a.rows));
        std::swap(order[i], order[static_cast<size_t>(pivots[i] - 1)]);
    }
    Matrix p{a.rows, a.cols, std::vector<cplx>(a.values.size())};
    for (uint64_t c = 0; c < a.cols; ++c) {
        for (uint64_t r = 0; r < a.rows; ++r) {
            p.values[r + c * a.rows] = a.at(order[r], c);
        }
    }
    return p;
}

// The solution of the square system a x = b by Gaussian elimination with partial pivoting.
Matrix hostSolve(Matrix a, Matrix b)
{
    const uint64_t n = a.rows;
    for (uint64_t k = 0; k < n; ++k) {
        uint64_t piv = k;
        for (uint64_t r = k + 1; r < n; ++r) {
            if (std::abs(a.at(r, k)) > std::abs(a.at(piv, k))) {
                piv = r;
            }
        }
        for (uint64_t c = 0; c < n; ++c) {
            std::swap(a.values[k + c * n], a.values[piv + c * n]);
        }
        for (uint64_t c = 0; c < b.cols; ++c) {
            std::swap(b.values[k + c * n], b.values[piv + c * n]);
        }
        for (uint64_t r = k + 1; r < n; ++r) {
            const cplx f = a.at(r, k) / a.at(k, k);
            for (uint64_t c = k; c < n; ++c) {
                a.values[r + c * n] -= f * a.at(k, c);
            }
            for (uint64_t c = 0; c < b.cols; ++c) {
                b.values[r + c * n] -= f * b.at(k, c);
            }
        }
    }
    for (uint64_t c = 0; c < b.cols; ++c) {
        for (uint64_t r = n; r-- > 0;) {
            cplx s = b.at(r, c);
            for (uint64_t j = r + 1; j < n; ++j) {
                s -= a.at(r, j) * b.at(j, c);
            }
            b.values[r + c * n] = s / a.at(r, r);
        }
    }
    return b;
}

class LuSolveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CuDevMgr::getInstance().getCurrentDev();
        previousSink = qxhost::setWarningSink(
            [this](const std::string& id, const std::string& message) {
                warnings.push_back(id + ": " + message);
            });
    }
    void TearDown() override { qxhost::setWarningSink(previousSink); }

    qxhost::WarningSink previousSink;
    std::vector<std::string> warnings;
};

}  // namespace

TEST_F(LuSolveTest, PaddedLeadingDimension)
{
    EXPECT_EQ(luLeadingDimension(5, 3), 32);
    EXPECT_EQ(luLeadingDimension(40, 40), 64);
    EXPECT_EQ(luLeadingDimension(64, 10), 64);
    EXPECT_EQ(luLeadingDimension(3, 33), 64);
    EXPECT_EQ(luLeadingDimension(0, 0), 0);
}

TEST_F(LuSolveTest, FactorsReproduceThePermutedMatrix)
{
    struct Case {
        uint64_t m, n;
        qxClassID cls;
        bool complex;
    };
    for (Case cs : {Case{6, 6, qxDOUBLE_CLASS, false}, Case{40, 40, qxDOUBLE_CLASS, true},
                    Case{3, 7, qxDOUBLE_CLASS, false}, Case{9, 4, qxDOUBLE_CLASS, true},
                    Case{5, 5, qxSINGLE_CLASS, false}, Case{4, 6, qxSINGLE_CLASS, true},
                    Case{1, 1, qxDOUBLE_CLASS, false}}) {
        const std::string what = std::to_string(cs.m) + "x" + std::to_string(cs.n) + " " +
                                 qxArrayClassIDName(cs.cls) + (cs.complex ? " complex" : "");
        const Matrix a = roundedTo(sampleMatrix(cs.m, cs.n, cs.complex, 0.3), cs.cls);
        boost::shared_ptr<DevPtr> da = upload(a, cs.cls, cs.complex);
        std::vector<int64_t> pivots(std::min(cs.m, cs.n), 0);
        int64_t info = -9;
        boost::shared_ptr<DevPtr> lu = luImpl(da, pivots.data(), &info);
        ASSERT_TRUE(lu) << what;
        EXPECT_EQ(info, 0) << what;
        EXPECT_EQ(dimsOf(*lu), (std::vector<uint64_t>{cs.m, cs.n})) << what;
        EXPECT_EQ(lu->getClass(), cs.cls) << what;
        EXPECT_EQ(lu->getComplexity(), cs.complex ? qxCOMPLEX : qxREAL) << what;
        expectNear(productOfFactors(download(*lu)), permutedRows(a, pivots),
                   cs.cls == qxSINGLE_CLASS ? 1e-5 : 1e-12, what);
        // A is not changed.
        expectNear(download(*da), a, 0.0, what + " input");
    }
}

TEST_F(LuSolveTest, SingularAndUnsupportedMatrices)
{
    // The second column is twice the first: U has a zero at (2, 2).
    const Matrix singular{3, 3, {1, 2, 3, 2, 4, 6, 0, 1, 5}};
    std::vector<int64_t> pivots(3, 0);
    int64_t info = -9;
    boost::shared_ptr<DevPtr> lu = luImpl(upload(singular, qxDOUBLE_CLASS, false), pivots.data(), &info);
    EXPECT_EQ(info, 2);
    expectNear(productOfFactors(download(*lu)), permutedRows(singular, pivots), 1e-12, "singular");

    // No rows: nothing to factor, the result keeps the shape.
    info = -9;
    lu = luImpl(uninitialised(0, 3, qxDOUBLE_CLASS, false), pivots.data(), &info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(dimsOf(*lu), (std::vector<uint64_t>{0, 3}));

    info = -9;
    EXPECT_FALSE(luImpl(upload(singular, qxINT32_CLASS, false), pivots.data(), &info));
    EXPECT_EQ(info, -9);
}

TEST_F(LuSolveTest, LeftDivisionMatchesASolutionComputedHere)
{
    struct Case {
        uint64_t n, nrhs;
        qxClassID aClass, bClass;
    };
    for (Case cs : {Case{5, 1, qxDOUBLE_CLASS, qxDOUBLE_CLASS}, Case{40, 3, qxDOUBLE_CLASS, qxDOUBLE_CLASS},
                    Case{6, 2, qxSINGLE_CLASS, qxDOUBLE_CLASS}, Case{6, 2, qxDOUBLE_CLASS, qxSINGLE_CLASS},
                    Case{7, 4, qxSINGLE_CLASS, qxSINGLE_CLASS}}) {
        const bool single = cs.aClass == qxSINGLE_CLASS || cs.bClass == qxSINGLE_CLASS;
        const std::string what = std::to_string(cs.n) + " " + qxArrayClassIDName(cs.aClass) + "\\" +
                                 qxArrayClassIDName(cs.bClass);
        Matrix a = roundedTo(sampleMatrix(cs.n, cs.n, false, 0.7), cs.aClass);
        for (uint64_t i = 0; i < cs.n; ++i) {
            a.values[i + i * cs.n] += 30.0;  // well conditioned
        }
        const Matrix b = roundedTo(sampleMatrix(cs.n, cs.nrhs, false, 2.0), cs.bClass);
        boost::shared_ptr<DevPtr> db = upload(b, cs.bClass, false);
        boost::shared_ptr<DevPtr> x = mldivideImpl(upload(a, cs.aClass, false), db);
        EXPECT_EQ(x->getClass(), single ? qxSINGLE_CLASS : qxDOUBLE_CLASS) << what;
        EXPECT_EQ(dimsOf(*x), (std::vector<uint64_t>{cs.n, cs.nrhs})) << what;
        expectNear(download(*x), hostSolve(roundedTo(a, single ? qxSINGLE_CLASS : qxDOUBLE_CLASS),
                                           roundedTo(b, single ? qxSINGLE_CLASS : qxDOUBLE_CLASS)),
                   single ? 1e-5 : 1e-12, what);
        // B is not overwritten.
        expectNear(download(*db), b, 0.0, what + " B");
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(LuSolveTest, SingularLeftDivisionWarnsOnceAndGoesOn)
{
    const Matrix singular{2, 2, {1, 2, 2, 4}};
    boost::shared_ptr<DevPtr> x =
        mldivideImpl(upload(singular, qxDOUBLE_CLASS, false), upload(Matrix{2, 1, {1, 1}}, qxDOUBLE_CLASS, false));
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "zephyrix:gpu:singularMatrix: Matrix is singular to working precision."}));
    EXPECT_EQ(dimsOf(*x), (std::vector<uint64_t>{2, 1}));
}

TEST_F(LuSolveTest, EmptyLeftDivisionIsRealZerosOfTheClassOfA)
{
    struct Case {
        uint64_t m, n, nrhs;
    };
    for (Case cs : {Case{0, 0, 3}, Case{3, 3, 0}, Case{0, 4, 2}, Case{2, 0, 3}}) {
        const std::string what = std::to_string(cs.m) + "x" + std::to_string(cs.n) + " \\ " +
                                 std::to_string(cs.m) + "x" + std::to_string(cs.nrhs);
        boost::shared_ptr<DevPtr> x;
        const std::string trace = traceOf([&] {
            x = mldivideImpl(uninitialised(cs.m, cs.n, qxSINGLE_CLASS, false),
                             uninitialised(cs.m, cs.nrhs, qxDOUBLE_CLASS, false));
        });
        EXPECT_FALSE(contains(trace, "Success")) << what;
        EXPECT_EQ(dimsOf(*x), (std::vector<uint64_t>{cs.n, cs.nrhs})) << what;
        EXPECT_EQ(x->getClass(), qxSINGLE_CLASS) << what;
        expectNear(download(*x), Matrix{cs.n, cs.nrhs, std::vector<cplx>(cs.n * cs.nrhs)}, 0.0, what);
    }
}

TEST_F(LuSolveTest, RefusedLeftDivisions)
{
    boost::shared_ptr<DevPtr> a = upload(sampleMatrix(3, 3, false), qxDOUBLE_CLASS, false);
    boost::shared_ptr<DevPtr> b = upload(sampleMatrix(3, 1, false), qxDOUBLE_CLASS, false);
    boost::shared_ptr<DevPtr> complexA = upload(sampleMatrix(3, 3, true), qxDOUBLE_CLASS, true);
    boost::shared_ptr<DevPtr> intB = upload(sampleMatrix(3, 1, false), qxINT16_CLASS, false);
    boost::shared_ptr<DevPtr> fourRows = upload(sampleMatrix(4, 1, false), qxDOUBLE_CLASS, false);
    const uint64_t dims3[3] = {3, 3, 2};
    boost::shared_ptr<DevPtr> cube =
        DevPtr::build(3, dims3, qxDOUBLE_CLASS, qxREAL, CuDevMgr::getInstance().getCurrentDev());
    for (auto [x, y] : {std::pair{complexA, b}, std::pair{a, intB}, std::pair{a, fourRows},
                        std::pair{cube, b}}) {
        EXPECT_HOST_ERROR(mldivideImpl(x, y), "zephyrix:gpu:mldivide:InvalidInput", "Inputs are invalid.");
    }

    // A tall matrix: the solve of order n on the m x n factors. Its rows are interchanged as
    // partial pivoting over all m rows says (here with pivots below row n), the top n rows of B
    // receive the solution of the pivoted square system and the others the interchanged B.
    {
        const Matrix tall{4, 2, {1, 3, 10, 2, 2, 1, 4, 7}};
        const Matrix rhs{4, 1, {1, 2, 3, 4}};
        Matrix pa = tall, pb = rhs, swapped = rhs;
        for (uint64_t k = 0; k < 2; ++k) {
            uint64_t piv = k;
            for (uint64_t r = k + 1; r < 4; ++r) {
                if (std::abs(pa.at(r, k)) > std::abs(pa.at(piv, k))) {
                    piv = r;
                }
            }
            for (uint64_t c = 0; c < 2; ++c) {
                std::swap(pa.values[k + c * 4], pa.values[piv + c * 4]);
            }
            std::swap(pb.values[k], pb.values[piv]);
            std::swap(swapped.values[k], swapped.values[piv]);
            for (uint64_t r = k + 1; r < 4; ++r) {
                const cplx f = pa.at(r, k) / pa.at(k, k);
                for (uint64_t c = k; c < 2; ++c) {
                    pa.values[r + c * 4] -= f * pa.at(k, c);
                }
                pb.values[r] -= f * pb.at(k, 0);
            }
        }
        Matrix expected = swapped;
        expected.values[1] = pb.values[1] / pa.at(1, 1);
        expected.values[0] = (pb.values[0] - pa.at(0, 1) * expected.values[1]) / pa.at(0, 0);
        boost::shared_ptr<DevPtr> x =
            mldivideImpl(upload(tall, qxDOUBLE_CLASS, false), upload(rhs, qxDOUBLE_CLASS, false));
        EXPECT_EQ(dimsOf(*x), (std::vector<uint64_t>{4, 1}));
        expectNear(download(*x), expected, 1e-12, "tall");
    }

    // A wide matrix: the solve of order n cannot run on m x n factors, and the library says so.
    const gputest::RaisedError wide = gputest::catchHostError([&] {
        mldivideImpl(upload(sampleMatrix(2, 3, false), qxDOUBLE_CLASS, false),
                     upload(sampleMatrix(2, 1, false), qxDOUBLE_CLASS, false));
    });
    EXPECT_EQ(wide.id, "zephyrix:gpu:MAGMALUSolveFailed");

    // An operand of a former device.
    CuDevMgr::getInstance().selectDev(1);
    boost::shared_ptr<DevPtr> fresh = upload(sampleMatrix(3, 1, false), qxDOUBLE_CLASS, false);
    EXPECT_HOST_ERROR(mldivideImpl(a, fresh), "zephyrix:gpu:NoDevice",
                      "The device being used is no longer current.");
}
