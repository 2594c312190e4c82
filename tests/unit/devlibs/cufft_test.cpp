// FFT plans and transforms against direct DFTs, in the layouts the module uses, and the status
// codes of bad plans and executions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

#include "cufft.h"
#include "device_buffer.h"
#include "element_types.h"

namespace devlibs_test {
namespace {

// Direct DFT of `pages` column-major rows-by-cols pages (cols 1 for 1-D transforms).
template <typename T>
std::vector<Ref> directDft(const std::vector<T>& x, int rows, int cols, int pages, int sign)
{
    std::vector<Ref> out(x.size());
    for (int p = 0; p < pages; ++p) {
        for (int k1 = 0; k1 < rows; ++k1) {
            for (int k2 = 0; k2 < cols; ++k2) {
                Ref sum = 0;
                for (int r = 0; r < rows; ++r) {
                    for (int c = 0; c < cols; ++c) {
                        const double angle = sign * 2 * std::numbers::pi *
                                             (double(r) * k1 / rows + double(c) * k2 / cols);
                        sum += toRef(x[r + c * rows + p * rows * cols]) * std::polar(1.0, angle);
                    }
                }
                out[k1 + k2 * rows + p * rows * cols] = sum;
            }
        }
    }
    return out;
}

template <typename T>
void expectValues(const std::vector<Ref>& expected, const std::vector<T>& actual,
                  std::size_t offset = 0)
{
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(std::abs(toRef(actual[offset + i]) - expected[i]), 0.0,
                    10 * tolerance<T>() * (1 + std::abs(expected[i])))
            << "element " << i;
    }
}

template <typename T>
struct Precision;
template <>
struct Precision<cuComplex> {
    static constexpr cufftType type = CUFFT_C2C;
    static constexpr cufftType other = CUFFT_Z2Z;
    static cufftResult exec(cufftHandle p, cuComplex* in, cuComplex* out, int dir)
    {
        return cufftExecC2C(p, in, out, dir);
    }
};
template <>
struct Precision<cuDoubleComplex> {
    static constexpr cufftType type = CUFFT_Z2Z;
    static constexpr cufftType other = CUFFT_C2C;
    static cufftResult exec(cufftHandle p, cuDoubleComplex* in, cuDoubleComplex* out, int dir)
    {
        return cufftExecZ2Z(p, in, out, dir);
    }
};

template <typename T>
class FftTest : public DeviceTest {};
using ComplexTypes = ::testing::Types<cuComplex, cuDoubleComplex>;
TYPED_TEST_SUITE(FftTest, ComplexTypes);

TYPED_TEST(FftTest, BatchedOneDimensionalTransformsInPlace)
{
    using T = TypeParam;
    struct Case {
        int n, batch;
    };
    for (Case c : {Case{8, 3}, Case{5, 1}, Case{12, 2}, Case{1, 4}}) {
        for (int direction : {CUFFT_FORWARD, CUFFT_INVERSE}) {
            const auto x = randomValues<T>(c.n * c.batch, 21);
            DeviceBuffer<T> d(x);
            cufftHandle plan = 0;
            ASSERT_EQ(cufftPlan1d(&plan, c.n, Precision<T>::type, c.batch), CUFFT_SUCCESS);
            EXPECT_EQ(Precision<T>::exec(plan, d.ptr(), d.ptr(), direction), CUFFT_SUCCESS);
            EXPECT_EQ(cufftDestroy(plan), CUFFT_SUCCESS);
            SCOPED_TRACE("n " + std::to_string(c.n) + " batch " + std::to_string(c.batch) +
                         " direction " + std::to_string(direction));
            expectValues(directDft(x, c.n, 1, c.batch, direction), d.read());
        }
    }
}

// A rows-by-cols-by-pages array is planned as the module plans it: sizes {cols, rows}.
TYPED_TEST(FftTest, TwoDimensionalPagesInColumnMajorLayout)
{
    using T = TypeParam;
    const int rows = 4, cols = 6, pages = 2;
    const auto x = randomValues<T>(rows * cols * pages, 22);
    DeviceBuffer<T> d(x);
    int sizes[2] = {cols, rows};
    cufftHandle plan = 0;
    ASSERT_EQ(cufftPlanMany(&plan, 2, sizes, nullptr, 1, 0, nullptr, 1, 0, Precision<T>::type,
                            pages),
              CUFFT_SUCCESS);
    EXPECT_EQ(Precision<T>::exec(plan, d.ptr(), d.ptr(), CUFFT_FORWARD), CUFFT_SUCCESS);
    expectValues(directDft(x, rows, cols, pages, -1), d.read());

    // Back again: unnormalised, so the input times rows * cols.
    EXPECT_EQ(Precision<T>::exec(plan, d.ptr(), d.ptr(), CUFFT_INVERSE), CUFFT_SUCCESS);
    std::vector<Ref> scaled;
    for (const T& e : x) {
        scaled.push_back(toRef(e) * double(rows * cols));
    }
    expectValues(scaled, d.read());
    EXPECT_EQ(cufftDestroy(plan), CUFFT_SUCCESS);
}

TYPED_TEST(FftTest, UnalignedAndOutOfPlaceDataGiveTheSameTransform)
{
    using T = TypeParam;
    const int n = 16, batch = 2;
    const auto x = randomValues<T>(n * batch + 1, 23);
    const std::vector<T> data(x.begin() + 1, x.end());
    const auto expected = directDft(data, n, 1, batch, -1);
    cufftHandle plan = 0;
    ASSERT_EQ(cufftPlan1d(&plan, n, Precision<T>::type, batch), CUFFT_SUCCESS);

    DeviceBuffer<T> shifted(x);  // the data start one element into the allocation
    EXPECT_EQ(Precision<T>::exec(plan, shifted.ptr(1), shifted.ptr(1), CUFFT_FORWARD),
              CUFFT_SUCCESS);
    expectValues(expected, shifted.read(), 1);
    EXPECT_EQ(toRef(shifted.read()[0]), toRef(x[0]));

    DeviceBuffer<T> in(data), out(std::vector<T>(data.size()));
    EXPECT_EQ(Precision<T>::exec(plan, in.ptr(), out.ptr(), CUFFT_FORWARD), CUFFT_SUCCESS);
    expectValues(expected, out.read());
    EXPECT_EQ(cufftDestroy(plan), CUFFT_SUCCESS);
}

// Plans are made and destroyed from several threads at once, as FFTW's planner allows only
// under the library's lock.
TEST(FftThreadTest, ConcurrentPlansAndTransformsStayCorrect)
{
    const int n = 10, batch = 3;
    const auto x = randomValues<cuDoubleComplex>(n * batch, 24);
    const auto expected = directDft(x, n, 1, batch, -1);
    std::vector<std::thread> workers;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                DeviceBuffer<cuDoubleComplex> d(x);
                cufftHandle plan = 0;
                failures[t] += cufftPlan1d(&plan, n, CUFFT_Z2Z, batch) != 0;
                failures[t] += cufftExecZ2Z(plan, d.ptr(), d.ptr(), CUFFT_FORWARD) != 0;
                failures[t] += cufftDestroy(plan) != 0;
                const auto r = d.read();
                for (std::size_t i = 0; i < r.size(); ++i) {
                    failures[t] += std::abs(toRef(r[i]) - expected[i]) > 1e-9;
                }
            }
        });
    }
    for (std::thread& w : workers) {
        w.join();
    }
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
}

TEST(FftPlanTest, PlansThatCannotBeMadeReturnTheirStatus)
{
    cufftHandle plan = 0;
    struct Case {
        const char* what;
        int n, batch;
        cufftType type;
        cufftResult status;
    };
    const Case cases[] = {
        {"zero length", 0, 1, CUFFT_C2C, CUFFT_INVALID_SIZE},
        {"negative length", -4, 1, CUFFT_Z2Z, CUFFT_INVALID_SIZE},
        {"zero batch", 8, 0, CUFFT_C2C, CUFFT_INVALID_SIZE},
        {"real-to-complex", 8, 1, CUFFT_R2C, CUFFT_INVALID_TYPE},
        {"unknown type", 8, 1, cufftType(0x77), CUFFT_INVALID_TYPE},
        {"larger than device memory", 1 << 27, 1, CUFFT_Z2Z, CUFFT_ALLOC_FAILED},
        {"batch beyond any memory", 1 << 30, 1 << 30, CUFFT_C2C, CUFFT_ALLOC_FAILED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cufftPlan1d(&plan, c.n, c.type, c.batch), c.status) << c.what;
    }
    EXPECT_EQ(cufftPlan1d(nullptr, 8, CUFFT_C2C, 1), CUFFT_INVALID_VALUE);

    int sizes[2] = {4, 4}, zero[2] = {0, 4}, embed[2] = {4, 4};
    EXPECT_EQ(cufftPlanMany(&plan, 2, zero, nullptr, 1, 0, nullptr, 1, 0, CUFFT_C2C, 1),
              CUFFT_INVALID_SIZE);
    EXPECT_EQ(cufftPlanMany(&plan, 0, sizes, nullptr, 1, 0, nullptr, 1, 0, CUFFT_C2C, 1),
              CUFFT_INVALID_VALUE);
    EXPECT_EQ(cufftPlanMany(&plan, 2, nullptr, nullptr, 1, 0, nullptr, 1, 0, CUFFT_C2C, 1),
              CUFFT_INVALID_VALUE);
    EXPECT_EQ(cufftPlanMany(&plan, 2, sizes, embed, 1, 16, nullptr, 1, 0, CUFFT_C2C, 1),
              CUFFT_INVALID_VALUE);
    EXPECT_EQ(cufftPlanMany(&plan, 2, sizes, nullptr, 2, 0, nullptr, 1, 0, CUFFT_C2C, 1),
              CUFFT_INVALID_VALUE);
}

TEST(FftExecTest, BadExecutionsReturnTheirStatusAndLeaveDataAlone)
{
    const std::vector<cuComplex> original(32, cuComplex{1.0f, 2.0f});  // 256 bytes
    DeviceBuffer<cuComplex> d(original);
    cufftHandle plan = 0;
    ASSERT_EQ(cufftPlan1d(&plan, 8, CUFFT_C2C, 4), CUFFT_SUCCESS);  // needs all 32 elements
    EXPECT_EQ(cufftExecC2C(plan, d.ptr(1), d.ptr(1), CUFFT_FORWARD), CUFFT_EXEC_FAILED);
    EXPECT_EQ(cufftExecC2C(plan, d.ptr(), d.ptr(1), CUFFT_FORWARD), CUFFT_EXEC_FAILED);
    EXPECT_EQ(cufftExecC2C(plan, devicePointer<cuComplex>(0x40), devicePointer<cuComplex>(0x40),
                           CUFFT_FORWARD),
              CUFFT_EXEC_FAILED);
    EXPECT_EQ(cufftExecC2C(plan, d.ptr(), d.ptr(), 0), CUFFT_INVALID_VALUE);
    EXPECT_EQ(cufftExecZ2Z(plan, devicePointer<cuDoubleComplex>(d.address()),
                           devicePointer<cuDoubleComplex>(d.address()), CUFFT_FORWARD),
              CUFFT_INVALID_TYPE);
    EXPECT_EQ(cufftExecC2C(plan + 1000, d.ptr(), d.ptr(), CUFFT_FORWARD), CUFFT_INVALID_PLAN);
    EXPECT_EQ(cufftDestroy(plan), CUFFT_SUCCESS);
    EXPECT_EQ(cufftExecC2C(plan, d.ptr(), d.ptr(), CUFFT_FORWARD), CUFFT_INVALID_PLAN);
    EXPECT_EQ(cufftDestroy(plan), CUFFT_INVALID_PLAN);
    const auto after = d.read();
    for (const cuComplex& e : after) {
        EXPECT_EQ(toRef(e), Ref(1, 2));
    }
}

}  // namespace
}  // namespace devlibs_test
