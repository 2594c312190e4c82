// MIN, MAX and NORM on device vectors against values computed here on the host: the index
// functions, the host arrays they hand back, and the 2-norm.
#include <cmath>
#include <random>

#include <boost/function.hpp>
#include <gtest/gtest.h>

#include "dataops/gpublaswrapper.h"
#include "dataops/minmaximpl.h"
#include "dataops/normimpl.h"
#include "dataops_support.h"

using namespace Corvantis::GPU;
using namespace Corvantis::GPU::dataops;
using namespace dataopstest;

namespace {

class NamedOpsTest : public ::testing::Test {
protected:
    void SetUp() override { CuDevMgr::getInstance().getCurrentDev(); }
};

// A row of small integers (many equal magnitudes of both signs) or of spread-out reals.
Matrix randomRow(uint64_t n, bool ties, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> small(-4, 4);
    std::normal_distribution<double> spread(0.0, 25.0);
    Matrix m{1, n, {}};
    for (uint64_t i = 0; i < n; ++i) {
        m.values.emplace_back(ties ? small(gen) : spread(gen), 0.0);
    }
    return m;
}

// 1-based index of the first element of smallest (largest) magnitude; 0 for none.
int64_t hostExtremeIndex(const Matrix& m, bool largest)
{
    int64_t best = 0;
    for (size_t i = 0; i < m.values.size(); ++i) {
        const double a = std::abs(m.values[i].real());
        const double b = best ? std::abs(m.values[best - 1].real()) : 0.0;
        if (!best || (largest ? a > b : a < b)) {
            best = static_cast<int64_t>(i) + 1;
        }
    }
    return best;
}

struct HostOutputs {
    qxArray* out[2] = {nullptr, nullptr};
    ~HostOutputs()
    {
        qxDestroyArray(out[0]);
        qxDestroyArray(out[1]);
    }
};

}  // namespace

TEST_F(NamedOpsTest, IndexFunctionsFindTheFirstExtremeMagnitude)
{
    const struct {
        uint64_t n;
        bool ties;
    } rows[] = {{0, true}, {1, false}, {2, true}, {63, true}, {1000, true}, {333, false},
                {4097, false}};
    unsigned seed = 11;
    for (const auto& r : rows) {
        for (qxClassID cls : {qxDOUBLE_CLASS, qxSINGLE_CLASS}) {
            const Matrix m = roundedTo(randomRow(r.n, r.ties, ++seed), cls);
            const boost::shared_ptr<DevPtr> x = upload(m, cls, false);
            for (int flag : {0, 1}) {
                const int64_t expected = hostExtremeIndex(m, flag == 1);
                int64_t index = -1;
                if (cls == qxDOUBLE_CLASS) {
                    index = makeDoubleExtremeIndexFn(flag)(r.n, devicePointer<const double>(x->ptr()), 1);
                } else {
                    index = makeSingleExtremeIndexFn(flag)(r.n, devicePointer<const float>(x->ptr()), 1);
                }
                EXPECT_EQ(index, expected) << qxArrayClassIDName(cls) << " n " << r.n
                                           << (r.ties ? " ties" : "") << " flag " << flag;
            }
        }
    }
}

TEST_F(NamedOpsTest, OtherFlagsGiveEmptyIndexFunctions)
{
    for (int flag : {-1, 2, 7}) {
        EXPECT_TRUE(makeDoubleExtremeIndexFn(flag).empty()) << flag;
        EXPECT_TRUE(makeSingleExtremeIndexFn(flag).empty()) << flag;
    }
    const boost::shared_ptr<DevPtr> x = upload(Matrix{1, 2, {1.0, -2.0}}, qxDOUBLE_CLASS, false);
    HostOutputs r;
    EXPECT_THROW(minMaxDouble(1, r.out, x, makeDoubleExtremeIndexFn(2)), boost::bad_function_call);
    EXPECT_EQ(r.out[0], nullptr);
}

TEST_F(NamedOpsTest, ElementWithItsSignAndIndexAsHostArrays)
{
    const Matrix m{5, 1, {0.5, -7.25, 3.0, 7.25, -0.125}};
    for (qxClassID cls : {qxDOUBLE_CLASS, qxSINGLE_CLASS}) {
        const boost::shared_ptr<DevPtr> x = upload(m, cls, false);
        const struct {
            int flag;
            double element;
            double index;
        } cases[] = {{1, -7.25, 2}, {0, -0.125, 5}};
        for (const auto& c : cases) {
            for (int nlhs : {0, 1, 2}) {
                HostOutputs r;
                if (cls == qxDOUBLE_CLASS) {
                    minMaxDouble(nlhs, r.out, x, makeDoubleExtremeIndexFn(c.flag));
                } else {
                    minMaxSingle(nlhs, r.out, x, makeSingleExtremeIndexFn(c.flag));
                }
                ASSERT_NE(r.out[0], nullptr);
                EXPECT_EQ(qxGetClassID(r.out[0]), cls);
                EXPECT_EQ(qxGetNumberOfElements(r.out[0]), 1u);
                EXPECT_FALSE(qxIsComplex(r.out[0]));
                EXPECT_EQ(qxGetScalar(r.out[0]), c.element);
                if (nlhs > 1) {
                    ASSERT_NE(r.out[1], nullptr);
                    EXPECT_EQ(qxGetClassID(r.out[1]), qxDOUBLE_CLASS);
                    EXPECT_EQ(qxGetScalar(r.out[1]), c.index);
                } else {
                    EXPECT_EQ(r.out[1], nullptr) << "nlhs " << nlhs;
                }
            }
        }
    }
}

TEST_F(NamedOpsTest, EmptyVectorsGiveEmptyResults)
{
    for (qxClassID cls : {qxDOUBLE_CLASS, qxSINGLE_CLASS}) {
        const boost::shared_ptr<DevPtr> x = uninitialised(1, 0, cls, false);
        HostOutputs r;
        if (cls == qxDOUBLE_CLASS) {
            minMaxDouble(2, r.out, x, makeDoubleExtremeIndexFn(1));
        } else {
            minMaxSingle(2, r.out, x, makeSingleExtremeIndexFn(0));
        }
        ASSERT_NE(r.out[0], nullptr);
        ASSERT_NE(r.out[1], nullptr);
        EXPECT_EQ(qxGetClassID(r.out[0]), cls);
        EXPECT_EQ(qxGetNumberOfElements(r.out[0]), 0u);
        EXPECT_EQ(qxGetClassID(r.out[1]), qxDOUBLE_CLASS);
        EXPECT_EQ(qxGetNumberOfElements(r.out[1]), 0u);
    }
}

TEST_F(NamedOpsTest, NormsAgainstHostSums)
{
    const struct {
        uint64_t rows, cols;
        double scale;
    } shapes[] = {{1, 0, 1}, {1, 1, 1}, {7, 1, 1}, {1, 1000, 1e-3}, {100003, 1, 1e5},
                  {1, 3, 1e300}};
    unsigned seed = 3;
    for (const auto& s : shapes) {
        Matrix m = randomRow(s.rows * s.cols, false, ++seed);
        m.rows = s.rows;
        m.cols = s.cols;
        for (cplx& v : m.values) {
            v *= s.scale / 25.0;
        }
        long double sum = 0;
        for (const cplx& v : m.values) {
            sum += static_cast<long double>(v.real() / s.scale) * (v.real() / s.scale);
        }
        const double expected = static_cast<double>(std::sqrt(sum)) * s.scale;
        EXPECT_NEAR(vectorDnrm2(upload(m, qxDOUBLE_CLASS, false)), expected, 1e-13 * expected)
            << s.rows << "x" << s.cols << " scale " << s.scale;
        if (s.scale < 1e30) {
            const Matrix f = roundedTo(m, qxSINGLE_CLASS);
            long double fsum = 0;
            for (const cplx& v : f.values) {
                fsum += static_cast<long double>(v.real()) * v.real();
            }
            const double fexpected = static_cast<double>(std::sqrt(fsum));
            EXPECT_NEAR(vectorSnrm2(upload(f, qxSINGLE_CLASS, false)), fexpected, 1e-5 * fexpected)
                << "single " << s.rows << "x" << s.cols;
        }
    }
}
