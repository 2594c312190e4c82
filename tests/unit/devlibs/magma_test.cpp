// LU factorization, LU solve and the 64-bit matrix products, checked by reconstruction and by
// direct computation.
#include <gtest/gtest.h>

#include <algorithm>

#include "device_buffer.h"
#include "element_types.h"
#include "magma.h"

namespace devlibs_test {
namespace {

constexpr magma_int_t kAbove32Bits = magma_int_t(1) << 31;

template <typename T>
struct Getrf;
template <> struct Getrf<float> { static constexpr auto run = magma_sgetrf_gpu; };
template <> struct Getrf<double> { static constexpr auto run = magma_dgetrf_gpu; };
template <> struct Getrf<cuComplex> { static constexpr auto run = magma_cgetrf_gpu; };
template <> struct Getrf<cuDoubleComplex> { static constexpr auto run = magma_zgetrf_gpu; };

template <typename T>
class GetrfTest : public DeviceTest {};
TYPED_TEST_SUITE(GetrfTest, ElementTypes);

// L U = P A, with L unit lower and U upper taken from the packed factors.
TYPED_TEST(GetrfTest, FactorsReproduceThePermutedMatrix)
{
    using T = TypeParam;
    struct Shape {
        magma_int_t m, n, ldda;
    };
    for (Shape s : {Shape{4, 4, 4}, Shape{5, 3, 32}, Shape{3, 5, 4}, Shape{1, 1, 1}}) {
        const auto a = randomValues<T>(s.ldda * s.n, 11);
        DeviceBuffer<T> da(a);
        const magma_int_t k = std::min(s.m, s.n);
        std::vector<magma_int_t> ipiv(k, 0);
        magma_int_t info = -99;
        EXPECT_EQ(Getrf<T>::run(&s.m, &s.n, da.ptr(), &s.ldda, ipiv.data(), nullptr, &info), 0);
        ASSERT_EQ(info, 0);
        const auto lu = da.read();

        std::vector<Ref> pa(s.m * s.n);
        for (magma_int_t j = 0; j < s.n; ++j) {
            for (magma_int_t i = 0; i < s.m; ++i) {
                pa[i + j * s.m] = toRef(a[i + j * s.ldda]);
            }
        }
        for (magma_int_t i = 0; i < k; ++i) {
            ASSERT_GE(ipiv[i], i + 1);
            ASSERT_LE(ipiv[i], s.m);
            for (magma_int_t j = 0; j < s.n; ++j) {
                std::swap(pa[i + j * s.m], pa[ipiv[i] - 1 + j * s.m]);
            }
        }
        for (magma_int_t i = 0; i < s.m; ++i) {
            for (magma_int_t j = 0; j < s.n; ++j) {
                Ref sum = 0;
                for (magma_int_t p = 0; p <= std::min({i, j, k - 1}); ++p) {
                    const Ref l = p == i ? Ref(1) : toRef(lu[i + p * s.ldda]);
                    sum += l * toRef(lu[p + j * s.ldda]);
                }
                EXPECT_NEAR(std::abs(sum - pa[i + j * s.m]), 0.0, 20 * tolerance<T>())
                    << s.m << "x" << s.n << " (" << i << "," << j << ")";
            }
        }
        for (magma_int_t j = 0; j < s.n; ++j) {  // the padding rows are not the factorization's
            for (magma_int_t i = s.m; i < s.ldda; ++i) {
                EXPECT_EQ(toRef(lu[i + j * s.ldda]), toRef(a[i + j * s.ldda]));
            }
        }
    }
}

class LuTest : public DeviceTest {};

TEST_F(LuTest, SingularMatrixReportsTheZeroPivot)
{
    DeviceBuffer<double> a(std::vector<double>{1, 2, 2, 4});  // columns (1,2) and (2,4)
    magma_int_t m = 2, n = 2, ldda = 2, info = 0;
    std::vector<magma_int_t> ipiv(2);
    EXPECT_EQ(magma_dgetrf_gpu(&m, &n, a.ptr(), &ldda, ipiv.data(), nullptr, &info), 2);
    EXPECT_EQ(info, 2);
    EXPECT_EQ(ipiv[0], 2);
}

TEST_F(LuTest, GetrfArgumentErrorsIncludingSizesBeyond32Bits)
{
    const std::vector<float> original(64, 1.0f);
    DeviceBuffer<float> a(original);
    std::vector<magma_int_t> ipiv(64);
    struct Case {
        magma_int_t m, n, ldda;
        float* dA;
        magma_int_t info;
    };
    const Case cases[] = {
        {-1, 2, 2, a.ptr(), -1},
        {2, -1, 2, a.ptr(), -2},
        {4, 2, 3, a.ptr(), -4},
        {kAbove32Bits, 1, kAbove32Bits, a.ptr(), -1},
        {1, kAbove32Bits, 1, a.ptr(), -2},
        {1, 1, magma_int_t(1) << 32, a.ptr(), -4},
        {8, 8, 8, a.ptr(1), -3},                         // ends past the allocation
        {2, 2, 2, devicePointer<float>(0x20), -3},       // in no allocation
        {0, 5, 1, a.ptr(), 0},
    };
    for (const Case& c : cases) {
        magma_int_t m = c.m, n = c.n, ldda = c.ldda, info = 99;
        EXPECT_EQ(magma_sgetrf_gpu(&m, &n, c.dA, &ldda, ipiv.data(), nullptr, &info), c.info);
        EXPECT_EQ(info, c.info) << c.m << " " << c.n << " " << c.ldda;
    }
    EXPECT_EQ(a.read(), original);
}

template <typename T>
void expectSolves(const std::vector<T>& a, magma_int_t n, const std::vector<T>& x,
                  const std::vector<T>& b, magma_int_t nrhs, magma_int_t ldb)
{
    for (magma_int_t j = 0; j < nrhs; ++j) {
        for (magma_int_t i = 0; i < n; ++i) {
            double sum = 0;
            for (magma_int_t p = 0; p < n; ++p) {
                sum += double(a[i + p * n]) * double(x[p + j * ldb]);
            }
            EXPECT_NEAR(sum, double(b[i + j * ldb]), 1e-4) << i << "," << j;
        }
    }
}

TEST_F(LuTest, SolveGivesXWithAXEqualToB)
{
    const magma_int_t n = 4, nrhs = 2, ldb = 6;
    const std::vector<double> a = {4, -2, 1, 3, 1, 5, -1, 2, 2, 0, 6, -3, -1, 1, 2, 7};
    const auto b = randomValues<double>(ldb * nrhs, 12);
    DeviceBuffer<double> da(a), db(b);
    std::vector<magma_int_t> ipiv(n);
    magma_int_t m = n, nn = n, lda = n, info = -9;
    ASSERT_EQ(magma_dgetrf_gpu(&m, &nn, da.ptr(), &lda, ipiv.data(), nullptr, &info), 0);
    EXPECT_EQ(magma_dgetrs_gpu("N", n, nrhs, da.ptr(), n, ipiv.data(), db.ptr(), ldb, &info,
                               nullptr), 0);
    ASSERT_EQ(info, 0);
    const auto x = db.read();
    expectSolves(a, n, x, b, nrhs, ldb);
    for (magma_int_t j = 0; j < nrhs; ++j) {  // rows below n of B stay
        for (magma_int_t i = n; i < ldb; ++i) {
            EXPECT_EQ(x[i + j * ldb], b[i + j * ldb]);
        }
    }

    const std::vector<float> af(a.begin(), a.end()), bf(b.begin(), b.end());
    DeviceBuffer<float> daf(af), dbf(bf);
    ASSERT_EQ(magma_sgetrf_gpu(&m, &nn, daf.ptr(), &lda, ipiv.data(), nullptr, &info), 0);
    EXPECT_EQ(magma_sgetrs_gpu("N", n, nrhs, daf.ptr(), n, ipiv.data(), dbf.ptr(), ldb, &info,
                               nullptr), 0);
    expectSolves(af, n, dbf.read(), bf, nrhs, ldb);
}

// A tall factorization may pivot in a row below n; the solve swaps that row of B and solves
// with the top n-by-n factors.
TEST_F(LuTest, SolveAfterTallFactorizationSwapsRowsBelowN)
{
    const magma_int_t m = 5, n = 3;
    const std::vector<double> a = {1, 0, 0, 0, 9, 2, 1, 0, 1, 0, 0, 3, 1, 0, 4};
    const std::vector<double> b = {1, 2, 3, 4, 5};
    DeviceBuffer<double> da(a), db(b);
    std::vector<magma_int_t> ipiv(n);
    magma_int_t mm = m, nn = n, lda = m, info = -9;
    ASSERT_EQ(magma_dgetrf_gpu(&mm, &nn, da.ptr(), &lda, ipiv.data(), nullptr, &info), 0);
    ASSERT_EQ(ipiv[0], 5);
    EXPECT_EQ(magma_dgetrs_gpu("N", n, 1, da.ptr(), m, ipiv.data(), db.ptr(), m, &info, nullptr),
              0);
    ASSERT_EQ(info, 0);
    std::vector<double> pb = b;
    for (magma_int_t i = 0; i < n; ++i) {
        std::swap(pb[i], pb[ipiv[i] - 1]);
    }
    const auto lu = da.read(), x = db.read();
    for (magma_int_t i = 0; i < n; ++i) {  // (L U x)(i) over the top n rows
        double sum = 0;
        for (magma_int_t j = 0; j < n; ++j) {
            double lAndU = 0;
            for (magma_int_t p = 0; p <= std::min(i, j); ++p) {
                lAndU += (p == i ? 1.0 : lu[i + p * m]) * lu[p + j * m];
            }
            sum += lAndU * x[j];
        }
        EXPECT_NEAR(sum, pb[i], 1e-12) << i;
    }
    EXPECT_EQ(x[4], pb[4]) << "rows below n only take part in the interchanges";
}

TEST_F(LuTest, GetrsArgumentErrorsLeaveBUnchanged)
{
    const std::vector<double> original(32, 1.0);
    DeviceBuffer<double> a(original), b(original);
    const std::vector<magma_int_t> good = {1, 2, 3}, outside = {1, 4, 3}, zero = {1, 0, 3};
    struct Case {
        const char* trans;
        magma_int_t n, nrhs, lda, ldb;
        const std::vector<magma_int_t>* ipiv;
        double* dB;
        magma_int_t info;
    };
    const Case cases[] = {
        {"X", 3, 1, 3, 3, &good, b.ptr(), -1},
        {"N", -1, 1, 3, 3, &good, b.ptr(), -2},
        {"N", 3, -1, 3, 3, &good, b.ptr(), -3},
        {"N", 3, kAbove32Bits, 3, 3, &good, b.ptr(), -3},
        {"N", 3, 1, 2, 3, &good, b.ptr(), -5},
        {"N", 3, 1, 3, 2, &good, b.ptr(), -8},
        {"N", 3, 1, 3, 3, &outside, b.ptr(), -6},
        {"N", 3, 1, 3, 3, &zero, b.ptr(), -6},
        {"N", 3, 2, 3, 3, &good, b.ptr(30), -7},
        {"N", 3, 0, 3, 3, &good, b.ptr(), 0},
    };
    for (const Case& c : cases) {
        magma_int_t info = 99;
        EXPECT_EQ(magma_dgetrs_gpu(c.trans, c.n, c.nrhs, a.ptr(), c.lda,
                                   const_cast<magma_int_t*>(c.ipiv->data()), c.dB, c.ldb, &info,
                                   nullptr),
                  c.info);
        EXPECT_EQ(info, c.info) << "case with expected info " << c.info;
    }
    EXPECT_EQ(b.read(), original);
}

TEST_F(LuTest, BlockSizesArePositive)
{
    for (auto nb : {magma_get_sgetrf_nb(100), magma_get_dgetrf_nb(1), magma_get_cgetrf_nb(5000),
                    magma_get_zgetrf_nb(0)}) {
        EXPECT_GT(nb, 0);
    }
}

class MagmaGemmTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS);
    }
};

TEST_F(MagmaGemmTest, ProductMatchesTripleLoop)
{
    // C (2x3, ldc 3) = 2 A^T B + C with A 4x2 (lda 5) and B 4x3 (ldb 4).
    const auto a = randomValues<double>(5 * 2, 13);
    const auto b = randomValues<double>(4 * 3, 14);
    const auto c = randomValues<double>(3 * 3, 15);
    DeviceBuffer<double> da(a), db(b), dc(c);
    magmablas_dgemm('T', 'N', 2, 3, 4, 2.0, da.ptr(), 5, db.ptr(), 4, 1.0, dc.ptr(), 3);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS);
    const auto r = dc.read();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double expected = c[i + 3 * j];
            if (i < 2) {
                for (int p = 0; p < 4; ++p) {
                    expected += 2.0 * a[p + 5 * i] * b[p + 4 * j];
                }
            }
            EXPECT_NEAR(r[i + 3 * j], expected, 1e-12);
        }
    }
    const std::vector<float> af(a.begin(), a.end()), bf(b.begin(), b.end());
    DeviceBuffer<float> daf(af), dbf(bf), dcf(std::vector<float>(9, 0.0f));
    magmablas_sgemm('T', 'N', 2, 3, 4, 1.0f, daf.ptr(), 5, dbf.ptr(), 4, 0.0f, dcf.ptr(), 3);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS);
    EXPECT_NEAR(dcf.read()[3 + 1], (r[1 + 3] - c[1 + 3]) / 2, 1e-4);
}

TEST_F(MagmaGemmTest, SizesBeyond32BitsAreCheckedNotTruncated)
{
    const std::vector<float> original(64, 1.0f);
    DeviceBuffer<float> a(original), c(original);
    // Nothing to compute: an empty product with a huge m is fine.
    magmablas_sgemm('N', 'N', kAbove32Bits, 0, 1, 1.0f, a.ptr(), kAbove32Bits, a.ptr(), 1, 0.0f,
                    c.ptr(), kAbove32Bits);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS);
    // 2^32 + 2 would be 2 after truncation to 32 bits; it must not compute a 2x2 product.
    const magma_int_t wraps = (magma_int_t(1) << 32) + 2;
    magmablas_sgemm('N', 'N', wraps, 2, 2, 1.0f, a.ptr(), wraps, a.ptr(), 2, 0.0f, c.ptr(), wraps);
    EXPECT_NE(cublasGetError(), CUBLAS_STATUS_SUCCESS);
    magmablas_dgemm('N', 'N', 2, 2, -1, 1.0, nullptr, 2, nullptr, 2, 0.0, nullptr, 2);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_INVALID_VALUE);
    magmablas_sgemm('N', 'N', 8, 8, 8, 1.0f, a.ptr(), 8, a.ptr(), 8, 0.0f, c.ptr(8), 8);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_EXECUTION_FAILED);
    EXPECT_EQ(c.read(), original);
}

}  // namespace
}  // namespace devlibs_test
