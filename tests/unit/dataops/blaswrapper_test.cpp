// The BLAS and MAGMA call layer: narrowing, the GpuUseCUBLAS switch, and how failures of the
// libraries and of the synchronisation are reported.
#include <limits>
#include <regex>

#include <gtest/gtest.h>

#include "dataops/gpublaswrapper.h"
#include "dataops_support.h"
#include "hosterror.h"
#include "injectedfailure.h"
#include "services.h"

using namespace Corvantis::GPU;
using namespace Corvantis::GPU::dataops;
using namespace dataopstest;

namespace {

class BlasLayerTest : public CublasOffTest {};

}  // namespace

TEST_F(BlasLayerTest, SizesNarrowToInt)
{
    EXPECT_EQ(toBlasInt(2147483647), 2147483647);
    EXPECT_EQ(toBlasInt(-2147483648LL), std::numeric_limits<int>::min());
    EXPECT_EQ(toBlasInt(0), 0);
    for (int64_t bad : {int64_t{2147483648LL}, int64_t{-2147483649LL},
                        std::numeric_limits<int64_t>::max()}) {
        EXPECT_HOST_ERROR(toBlasInt(bad), "zephyrix:gpu:InvalidElementCount",
                          "Value out of range for element count.");
    }
}

TEST_F(BlasLayerTest, FeatureSwitchIsRegisteredOffAndFollowsTheHost)
{
    int value = -1;
    ASSERT_TRUE(qxhost::getFeature("GpuUseCUBLAS", &value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(useCublas());

    boost::shared_ptr<DevPtr> a = upload(sampleMatrix(2, 2, false), qxDOUBLE_CLASS, false);
    boost::shared_ptr<DevPtr> c = uninitialised(2, 2, qxDOUBLE_CLASS, false);
    auto product = [&] {
        blasDgemm('N', 'N', 2, 2, 2, 1.0, devicePointer<double>(a->ptr()), 2,
                  devicePointer<double>(a->ptr()), 2, 0.0, devicePointer<double>(c->ptr()), 2);
    };
    struct Case {
        int value;
        bool cublas;
    };
    for (Case cs : {Case{1, true}, Case{0, false}, Case{7, true}, Case{-5, false}}) {
        ASSERT_TRUE(qxhost::setFeature("GpuUseCUBLAS", cs.value));
        EXPECT_EQ(useCublas(), cs.cublas) << cs.value;
        const std::string trace = traceOf(product);
        EXPECT_TRUE(contains(trace, cs.cublas ? "Using CUBLAS DGEMM.\n" : "Using MAGMA DGEMM.\n"))
            << cs.value << ": " << trace;
        expectNear(download(*c), hostProduct(sampleMatrix(2, 2, false), sampleMatrix(2, 2, false)),
                   1e-15, "dgemm");
    }

    // Complex products always go to CUBLAS, whatever the switch says.
    boost::shared_ptr<DevPtr> z = upload(sampleMatrix(2, 2, true), qxDOUBLE_CLASS, true);
    boost::shared_ptr<DevPtr> zc = uninitialised(2, 2, qxDOUBLE_CLASS, true);
    const std::string trace = traceOf([&] {
        blasZgemm('N', 'N', 2, 2, 2, DoubleComplex{1, 0}, devicePointer<DoubleComplex>(z->ptr()),
                  2, devicePointer<DoubleComplex>(z->ptr()), 2, DoubleComplex{0, 0},
                  devicePointer<DoubleComplex>(zc->ptr()), 2);
    });
    EXPECT_FALSE(contains(trace, "MAGMA")) << trace;
    expectNear(download(*zc), hostProduct(sampleMatrix(2, 2, true), sampleMatrix(2, 2, true)),
               1e-15, "zgemm");
}

TEST_F(BlasLayerTest, LargeRealProductNarrowsOnlyOnTheCublasPath)
{
    boost::shared_ptr<DevPtr> a = upload(sampleMatrix(2, 2, false), qxSINGLE_CLASS, false);
    float* p = devicePointer<float>(a->ptr());
    const int64_t huge = 2147483648LL;

    setUseCublas(1);
    EXPECT_HOST_ERROR(blasSgemm('N', 'N', huge, 1, 1, 1.0f, p, huge, p, 1, 0.0f, p, huge),
                      "zephyrix:gpu:InvalidElementCount", "Value out of range for element count.");

    // MAGMA takes the 64-bit sizes; the library refuses a matrix beyond the allocation, and that
    // status is reported under the CUBLAS names.
    setUseCublas(0);
    const gputest::RaisedError raised = gputest::catchHostError(
        [&] { blasSgemm('N', 'N', huge, 1, 1, 1.0f, p, huge, p, 1, 0.0f, p, huge); });
    EXPECT_TRUE(raised.raised);
    EXPECT_EQ(raised.id, "zephyrix:gpu:CublasError");
    EXPECT_TRUE(std::regex_match(raised.message,
                                 std::regex("Call to sgemm in CUBLAS failed with error status: "
                                            "[1-9][0-9]*\n")))
        << raised.message;
}

TEST_F(BlasLayerTest, VectorRoutines)
{
    Matrix v{5, 1, {1.0, -7.0, 3.0, 0.5, -2.0}};
    boost::shared_ptr<DevPtr> d = upload(v, qxDOUBLE_CLASS, false);
    boost::shared_ptr<DevPtr> s = upload(v, qxSINGLE_CLASS, false);
    double* dp = devicePointer<double>(d->ptr());
    float* sp = devicePointer<float>(s->ptr());

    EXPECT_EQ(blasIdamax(5, dp, 1), 2);
    EXPECT_EQ(blasIsamax(5, sp, 1), 2);
    EXPECT_EQ(blasIdamin(5, dp, 1), 4);
    EXPECT_EQ(blasIsamin(5, sp, 1), 4);
    EXPECT_DOUBLE_EQ(blasDnrm2(5, dp, 1), std::sqrt(1 + 49 + 9 + 0.25 + 4));
    EXPECT_FLOAT_EQ(blasSnrm2(5, sp, 1), std::sqrt(63.25f));
    // Every second element: 1, 3, -2.
    EXPECT_DOUBLE_EQ(blasDdot(3, dp, 2, dp, 2), 14.0);
    EXPECT_FLOAT_EQ(blasSdot(5, sp, 1, sp, 1), 63.25f);

    // Unconjugated complex dot: (1+2i)(3-i) + (-1+i)(2+2i) = 5+5i + -4 = 1+5i.
    Matrix x{2, 1, {cplx(1, 2), cplx(-1, 1)}};
    Matrix y{2, 1, {cplx(3, -1), cplx(2, 2)}};
    boost::shared_ptr<DevPtr> zx = upload(x, qxDOUBLE_CLASS, true);
    boost::shared_ptr<DevPtr> zy = upload(y, qxDOUBLE_CLASS, true);
    const DoubleComplex z = blasZdotu(2, devicePointer<DoubleComplex>(zx->ptr()), 1,
                                      devicePointer<DoubleComplex>(zy->ptr()), 1);
    EXPECT_DOUBLE_EQ(z.x, 1.0);
    EXPECT_DOUBLE_EQ(z.y, 5.0);
    boost::shared_ptr<DevPtr> cx = upload(x, qxSINGLE_CLASS, true);
    boost::shared_ptr<DevPtr> cy = upload(y, qxSINGLE_CLASS, true);
    const SingleComplex c = blasCdotu(2, devicePointer<SingleComplex>(cx->ptr()), 1,
                                      devicePointer<SingleComplex>(cy->ptr()), 1);
    EXPECT_FLOAT_EQ(c.x, 1.0f);
    EXPECT_FLOAT_EQ(c.y, 5.0f);
}

TEST_F(BlasLayerTest, FailedSynchronisationNamesTheRoutine)
{
    boost::shared_ptr<DevPtr> d = upload(sampleMatrix(4, 4, false), qxDOUBLE_CLASS, false);
    double* dp = devicePointer<double>(d->ptr());
    int64_t m = 4, n = 4, ld = 4, info = -9;
    int64_t pivots[4] = {};
    const gputest::InjectedFailure failure("cudaThreadSynchronize=4");
    EXPECT_HOST_ERROR(blasDdot(4, dp, 1, dp, 1), "zephyrix:gpu:CUBLASThreadSyncFailed",
                      "Call to ddot failed.");
    EXPECT_HOST_ERROR(magmaDgetrf(&m, &n, dp, &ld, pivots, nullptr, &info),
                      "zephyrix:gpu:CUBLASThreadSyncFailedPostMAGMA",
                      "Call to LU factorization with real double inputs failed.");
}

TEST_F(BlasLayerTest, FailedLibraryStartNamesTheFrame)
{
    boost::shared_ptr<DevPtr> d = upload(sampleMatrix(4, 4, false), qxDOUBLE_CLASS, false);
    double* dp = devicePointer<double>(d->ptr());
    int64_t m = 4, n = 4, ld = 4, info = -9;
    int64_t pivots[4] = {};
    const gputest::InjectedFailure failure("cublasInit=1");
    EXPECT_HOST_ERROR(blasDnrm2(4, dp, 1), "zephyrix:gpu:CUBLASInitFailed",
                      "Failed to initialize GPU BLAS library.");
    EXPECT_HOST_ERROR(magmaDgetrf(&m, &n, dp, &ld, pivots, nullptr, &info),
                      "zephyrix:gpu:CUBLASInitFailedPreMAGMA",
                      "Failed to initialize GPU BLAS library.");
    EXPECT_EQ(info, -9) << "the factorization did not run";
}

TEST_F(BlasLayerTest, LibraryStatusAfterMagmaIsReported)
{
    // A matrix that lies in no allocation: the product records a failed status.
    float* stray = devicePointer<float>(0x100);
    const gputest::RaisedError raised = gputest::catchHostError(
        [&] { blasSgemm('N', 'N', 2, 2, 2, 1.0f, stray, 2, stray, 2, 0.0f, stray, 2); });
    EXPECT_EQ(raised.id, "zephyrix:gpu:CublasError");
    EXPECT_TRUE(std::regex_match(raised.message,
                                 std::regex("Call to sgemm in CUBLAS failed with error status: "
                                            "[1-9][0-9]*\n")))
        << raised.message;

    // The status was taken by the report: the next call runs clean.
    boost::shared_ptr<DevPtr> d = upload(sampleMatrix(3, 1, false), qxDOUBLE_CLASS, false);
    EXPECT_NO_THROW(blasDnrm2(3, devicePointer<double>(d->ptr()), 1));

    // A status left by a library call is found after an LU factorization that itself succeeded,
    // and reported under the factorization's text. (No allocation starts below address 256.)
    cublasDnrm2(3, devicePointer<double>(0x10), 1);
    const cublasStatus pending = cublasGetError();
    ASSERT_NE(pending, 0u);
    cublasDnrm2(3, devicePointer<double>(0x10), 1);
    boost::shared_ptr<DevPtr> m = upload(sampleMatrix(2, 2, false), qxDOUBLE_CLASS, false);
    int64_t rows = 2, cols = 2, ld = 2, info = -9;
    int64_t pivots[2] = {};
    EXPECT_HOST_ERROR(magmaDgetrf(&rows, &cols, devicePointer<double>(m->ptr()), &ld, pivots,
                                  nullptr, &info),
                      "zephyrix:gpu:CublasErrorPostMAGMA",
                      "Call to LU factorization with real double inputs failed with error "
                      "status: " + std::to_string(pending) + "\n");
    EXPECT_EQ(info, 0);
}
