// The legacy BLAS routines against direct computations, and their error statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cublas.h"
#include "device_buffer.h"
#include "element_types.h"

namespace devlibs_test {
namespace {

template <typename T>
struct Routines;

template <>
struct Routines<float> {
    static constexpr auto gemm = cublasSgemm;
    static constexpr auto gemv = cublasSgemv;
    static constexpr auto dot = cublasSdot;
};
template <>
struct Routines<double> {
    static constexpr auto gemm = cublasDgemm;
    static constexpr auto gemv = cublasDgemv;
    static constexpr auto dot = cublasDdot;
};
template <>
struct Routines<cuComplex> {
    static constexpr auto gemm = cublasCgemm;
    static constexpr auto gemv = cublasCgemv;
    static constexpr auto dot = cublasCdotu;
};
template <>
struct Routines<cuDoubleComplex> {
    static constexpr auto gemm = cublasZgemm;
    static constexpr auto gemv = cublasZgemv;
    static constexpr auto dot = cublasZdotu;
};

// Element (i, j) of op(X) for a column-major X with leading dimension ld.
template <typename T>
Ref opElement(const std::vector<T>& x, int ld, char op, int i, int j)
{
    if (op == 'N') {
        return toRef(x[i + j * ld]);
    }
    const Ref v = toRef(x[j + i * ld]);
    return op == 'C' ? std::conj(v) : v;
}

template <typename T>
void expectNear(Ref expected, T actual, const std::string& where)
{
    EXPECT_NEAR(std::abs(toRef(actual) - expected), 0.0, tolerance<T>() * (1 + std::abs(expected)))
        << where << ": expected " << expected << ", got " << toRef(actual);
}

class BlasTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_EQ(cublasInit(), CUBLAS_STATUS_SUCCESS);
        ASSERT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS);
    }
};

template <typename T>
class BlasTypedTest : public BlasTest {};

TYPED_TEST_SUITE(BlasTypedTest, ElementTypes);

TYPED_TEST(BlasTypedTest, GemmMatchesTripleLoopForEveryTransposition)
{
    using T = TypeParam;
    const int m = 3, n = 4, k = 5;
    const T alpha = fromRef<T>(complexType<T>() ? Ref(1.5, -0.5) : Ref(1.5));
    const T beta = fromRef<T>(complexType<T>() ? Ref(-1, 0.25) : Ref(-1));
    for (char ta : {'N', 'T', 'C'}) {
        for (char tb : {'N', 't', 'c'}) {
            const char opB = char(std::toupper(tb));
            const int rowsA = ta == 'N' ? m : k, colsA = ta == 'N' ? k : m;
            const int rowsB = opB == 'N' ? k : n, colsB = opB == 'N' ? n : k;
            const int lda = rowsA + 2, ldb = rowsB + 1, ldc = m + 3;
            const auto a = randomValues<T>(lda * colsA, 1);
            const auto b = randomValues<T>(ldb * colsB, 2);
            const auto c = randomValues<T>(ldc * n, 3);
            DeviceBuffer<T> da(a), db(b), dc(c);
            Routines<T>::gemm(ta, tb, m, n, k, alpha, da.ptr(), lda, db.ptr(), ldb, beta, dc.ptr(),
                              ldc);
            ASSERT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS);
            const auto result = dc.read();
            for (int i = 0; i < ldc; ++i) {
                for (int j = 0; j < n; ++j) {
                    const std::string where = std::string(1, ta) + tb + " (" +
                                              std::to_string(i) + "," + std::to_string(j) + ")";
                    if (i >= m) {  // rows beyond m belong to the caller
                        expectNear(toRef(c[i + j * ldc]), result[i + j * ldc], where);
                        continue;
                    }
                    Ref sum = 0;
                    for (int p = 0; p < k; ++p) {
                        sum += opElement(a, lda, ta, i, p) * opElement(b, ldb, opB, p, j);
                    }
                    expectNear(toRef(alpha) * sum + toRef(beta) * toRef(c[i + j * ldc]),
                               result[i + j * ldc], where);
                }
            }
        }
    }
}

TYPED_TEST(BlasTypedTest, GemvMatchesDirectSumWithStrides)
{
    using T = TypeParam;
    const int m = 4, n = 3, lda = 6, incx = 2, incy = -3;
    const T alpha = fromRef<T>(complexType<T>() ? Ref(0.5, 2) : Ref(0.5));
    const T beta = fromRef<T>(Ref(2));
    const auto a = randomValues<T>(lda * n, 4);
    for (char trans : {'N', 'T', 'C'}) {
        const int lx = trans == 'N' ? n : m, ly = trans == 'N' ? m : n;
        const auto x = randomValues<T>(1 + (lx - 1) * incx, 5);
        const auto y = randomValues<T>(1 + (ly - 1) * -incy, 6);
        DeviceBuffer<T> da(a), dx(x), dy(y);
        Routines<T>::gemv(trans, m, n, alpha, da.ptr(), lda, dx.ptr(), incx, beta, dy.ptr(), incy);
        ASSERT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS);
        const auto result = dy.read();
        for (int i = 0; i < ly; ++i) {
            Ref sum = 0;
            for (int j = 0; j < lx; ++j) {
                sum += opElement(a, lda, trans, i, j) * toRef(x[j * incx]);
            }
            // A negative increment walks the storage from its end.
            const int at = (ly - 1 - i) * -incy;
            expectNear(toRef(alpha) * sum + toRef(beta) * toRef(y[at]), result[at],
                       std::string(1, trans) + " y(" + std::to_string(i) + ")");
        }
    }
}

TYPED_TEST(BlasTypedTest, DotIsUnconjugatedAndZeroForEmptyVectors)
{
    using T = TypeParam;
    const int n = 5;
    const auto x = randomValues<T>(n, 7);
    const auto y = randomValues<T>(2 * n, 8);
    DeviceBuffer<T> dx(x), dy(y);
    Ref expected = 0;
    for (int i = 0; i < n; ++i) {
        expected += toRef(x[i]) * toRef(y[(n - 1 - i) * 2]);  // incy -2
    }
    expectNear(expected, Routines<T>::dot(n, dx.ptr(), 1, dy.ptr(), -2), "dot");
    EXPECT_EQ(toRef(Routines<T>::dot(0, dx.ptr(), 1, dy.ptr(), 1)), Ref(0));
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS);
}

TYPED_TEST(BlasTypedTest, ZeroBetaOverwritesNaNAndZeroKScalesC)
{
    using T = TypeParam;
    const T one = fromRef<T>(1), zero = fromRef<T>(0), three = fromRef<T>(3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DeviceBuffer<T> a(randomValues<T>(4, 9)), b(randomValues<T>(4, 10));
    DeviceBuffer<T> c(std::vector<T>(4, fromRef<T>(Ref(nan, 0))));
    Routines<T>::gemm('N', 'N', 2, 2, 2, one, a.ptr(), 2, b.ptr(), 2, zero, c.ptr(), 2);
    for (const T& e : c.read()) {
        EXPECT_FALSE(std::isnan(toRef(e).real()));
    }
    DeviceBuffer<T> d(std::vector<T>(4, fromRef<T>(2)));
    Routines<T>::gemm('N', 'N', 2, 2, 0, one, a.ptr(), 2, b.ptr(), 2, three, d.ptr(), 2);
    for (const T& e : d.read()) {
        EXPECT_EQ(toRef(e), Ref(6));
    }
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS);
}

TEST_F(BlasTest, Nrm2IsEuclideanNormOfTheStridedElements)
{
    const std::vector<double> x = {3, 100, 100, -4, 100, 100, 12};
    const std::vector<float> xf(x.begin(), x.end());
    DeviceBuffer<double> dx(x);
    DeviceBuffer<float> dxf(xf);
    EXPECT_DOUBLE_EQ(cublasDnrm2(3, dx.ptr(), 3), 13.0);
    EXPECT_FLOAT_EQ(cublasSnrm2(3, dxf.ptr(), 3), 13.0f);
    EXPECT_EQ(cublasDnrm2(0, dx.ptr(), 1), 0.0);
    EXPECT_EQ(cublasSnrm2(3, dxf.ptr(), 0), 0.0f);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS);
}

TEST_F(BlasTest, ExtremeIndicesAreOneBasedAndTakeTheFirstOfEqualMagnitudes)
{
    struct Case {
        std::vector<double> x;
        int incx, amax, amin;
    };
    const Case cases[] = {
        {{-5, 3}, 1, 1, 2},
        {{2, -2}, 1, 1, 1},
        {{1, -7, 9, 0.5, -9, 0.5}, 1, 3, 4},
        {{1, 50, -3, 50, 0.25, 50}, 2, 2, 3},  // strided: 1, -3, 0.25
        {{4}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const int n = int((c.x.size() + c.incx - 1) / c.incx);
        DeviceBuffer<double> dx(c.x);
        DeviceBuffer<float> dxf(std::vector<float>(c.x.begin(), c.x.end()));
        EXPECT_EQ(cublasIdamax(n, dx.ptr(), c.incx), c.amax);
        EXPECT_EQ(cublasIdamin(n, dx.ptr(), c.incx), c.amin);
        EXPECT_EQ(cublasIsamax(n, dxf.ptr(), c.incx), c.amax);
        EXPECT_EQ(cublasIsamin(n, dxf.ptr(), c.incx), c.amin);
    }
    DeviceBuffer<double> dx(std::vector<double>{1, 2});
    EXPECT_EQ(cublasIdamax(0, dx.ptr(), 1), 0);
    EXPECT_EQ(cublasIdamin(2, dx.ptr(), -1), 0);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS);
}

TEST_F(BlasTest, BadArgumentsSetInvalidValueAndLeaveDataAlone)
{
    // 64 floats: 256 bytes, the allocation granule, so the buffer ends where its allocation does.
    const std::vector<float> original(64, 1.0f);
    DeviceBuffer<float> a(original), b(original), c(original);
    struct Case {
        const char* what;
        char ta, tb;
        int m, n, k, lda, ldb, ldc;
    };
    const Case cases[] = {
        {"negative m", 'N', 'N', -1, 2, 2, 2, 2, 2},
        {"negative n", 'N', 'N', 2, -1, 2, 2, 2, 2},
        {"negative k", 'N', 'N', 2, 2, -1, 2, 2, 2},
        {"lda < m", 'N', 'N', 4, 2, 2, 3, 2, 4},
        {"lda < k transposed", 'T', 'N', 2, 2, 4, 3, 4, 2},
        {"ldb < k", 'N', 'N', 2, 2, 3, 2, 2, 2},
        {"ldc < m", 'N', 'N', 3, 2, 2, 3, 2, 2},
        {"zero lda", 'N', 'N', 0, 2, 2, 0, 2, 1},
        {"bad transa", 'X', 'N', 2, 2, 2, 2, 2, 2},
        {"bad transb", 'N', '?', 2, 2, 2, 2, 2, 2},
    };
    for (const Case& k : cases) {
        cublasSgemm(k.ta, k.tb, k.m, k.n, k.k, 1.0f, a.ptr(), k.lda, b.ptr(), k.ldb, 0.0f, c.ptr(),
                    k.ldc);
        EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_INVALID_VALUE) << k.what;
    }
    EXPECT_EQ(c.read(), original);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS) << "reading the status resets it";

    cublasSgemv('N', 2, 2, 1.0f, a.ptr(), 1, b.ptr(), 1, 0.0f, c.ptr(), 1);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_INVALID_VALUE) << "gemv lda < m";
    cublasSgemv('N', 2, 2, 1.0f, a.ptr(), 2, b.ptr(), 0, 0.0f, c.ptr(), 1);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_INVALID_VALUE) << "gemv incx 0";
    EXPECT_EQ(c.read(), original);
}

TEST_F(BlasTest, RangesOutsideLiveAllocationsFailWithoutTouchingMemory)
{
    const std::vector<float> original(64, 1.0f);
    DeviceBuffer<float> a(original), c(original);
    float* const nowhere = devicePointer<float>(0x10);  // below the first device address
    // An 8-by-8 matrix needs all 64 elements; starting one element in, it ends past the buffer.
    cublasSgemm('N', 'N', 8, 8, 8, 1.0f, a.ptr(1), 8, a.ptr(), 8, 0.0f, c.ptr(), 8);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_EXECUTION_FAILED);
    cublasSgemm('N', 'N', 8, 8, 8, 1.0f, a.ptr(), 8, a.ptr(), 8, 0.0f, c.ptr(1), 8);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_EXECUTION_FAILED);
    cublasSgemm('N', 'N', 2, 2, 2, 1.0f, nowhere, 2, a.ptr(), 2, 0.0f, c.ptr(), 2);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_EXECUTION_FAILED);
    cublasSgemv('T', 4, 2, 1.0f, a.ptr(), 4, a.ptr(62), 2, 0.0f, c.ptr(), 1);  // x reaches element 68
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_EXECUTION_FAILED);
    EXPECT_EQ(cublasSdot(3, a.ptr(62), 1, a.ptr(), 1), 0.0f);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_EXECUTION_FAILED);
    EXPECT_EQ(cublasIsamax(2, a.ptr(63), 1), 0);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_EXECUTION_FAILED);
    float* const high = reinterpret_cast<float*>(std::uintptr_t(1) << 40 | a.address());
    EXPECT_EQ(cublasSnrm2(2, high, 1), 0.0f) << "a pointer above 32 bits is no device address";
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_EXECUTION_FAILED);
    EXPECT_EQ(c.read(), original);
    // The last 4-by-4 block of the buffer is fine: the check is exact, not conservative.
    cublasSgemm('N', 'N', 4, 4, 4, 1.0f, a.ptr(48), 4, a.ptr(48), 4, 0.0f, c.ptr(48), 4);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS);
    EXPECT_EQ(c.read()[63], 4.0f);
}

TEST_F(BlasTest, RoutinesBeforeInitReportNotInitialized)
{
    DeviceBuffer<double> x(std::vector<double>{3, 4});
    ASSERT_EQ(cublasShutdown(), CUBLAS_STATUS_SUCCESS);
    EXPECT_EQ(cublasDnrm2(2, x.ptr(), 1), 0.0);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_NOT_INITIALIZED);
    EXPECT_EQ(cublasShutdown(), CUBLAS_STATUS_NOT_INITIALIZED);
    ASSERT_EQ(cublasInit(), CUBLAS_STATUS_SUCCESS);
    ASSERT_EQ(cublasInit(), CUBLAS_STATUS_SUCCESS) << "initialisation may be repeated";
    EXPECT_EQ(cublasDnrm2(2, x.ptr(), 1), 5.0);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS);
}

TEST_F(BlasTest, LastErrorIsKeptUntilRead)
{
    DeviceBuffer<double> x(std::vector<double>{3, 4});
    cublasDgemv('Q', 1, 1, 1.0, x.ptr(), 1, x.ptr(), 1, 0.0, x.ptr(), 1);
    EXPECT_EQ(cublasDnrm2(2, x.ptr(), 1), 5.0) << "a later success does not clear the error";
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_INVALID_VALUE);
    EXPECT_EQ(cublasGetError(), CUBLAS_STATUS_SUCCESS);
}

}  // namespace
}  // namespace devlibs_test
