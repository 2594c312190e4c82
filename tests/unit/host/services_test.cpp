// Host services, math core and interpreter calls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interpreter.h"
#include "mathcore.h"
#include "services.h"

namespace {

int lastFeatureValue = -100;
void recordFeature(int v) { lastFeatureValue = v; }

TEST(Services, RootAndArchitecture) {
    EXPECT_STREQ(svArch(), "linux-x86_64");
    EXPECT_NE(std::string(svQuivexRoot()), "");
    qxhost::setQuivexRoot("/opt/quivex");
    EXPECT_STREQ(svQuivexRoot(), "/opt/quivex");
}

TEST(Services, FeatureCallbackRunsWhenTheHostSetsTheFeature) {
    EXPECT_FALSE(qxhost::setFeature("NoSuchFeature", 1));
    svRegisterFeature("GpuUseCUBLAS", 0, &recordFeature, nullptr);
    EXPECT_EQ(lastFeatureValue, -100);  // not called at registration
    int v = -1;
    ASSERT_TRUE(qxhost::getFeature("GpuUseCUBLAS", &v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(qxhost::setFeature("GpuUseCUBLAS", -5));
    EXPECT_EQ(lastFeatureValue, -5);
    qxhost::getFeature("GpuUseCUBLAS", &v);
    EXPECT_EQ(v, -5);
}

TEST(MathCore, DimensionArguments) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        bool valid;
        uint64_t index;
    };
    const Case cases[] = {{1, true, 0}, {3, true, 2}, {0, false, 0}, {-2, false, 0}, {2.5, false, 0}, {nan, false, 0},
                          {std::numeric_limits<double>::infinity(), false, 0}};
    for (const Case& c : cases) {
        qxArray* a = qxCreateDoubleScalar(c.value);
        if (c.valid) {
            EXPECT_EQ(mathcoreGetDimArg(a), c.index);
        } else {
            try {
                mathcoreGetDimArg(a);
                ADD_FAILURE() << c.value;
            } catch (const qxhost::HostError& e) {
                EXPECT_EQ(e.identifier(), "Quivex:getdimarg:dimensionMustBePositiveInteger");
            }
        }
        qxDestroyArray(a);
    }
    qxArray* i8 = qxCreateNumericScalar(qxINT8_CLASS, qxREAL);
    *static_cast<int8_t*>(i8->pr) = 2;
    EXPECT_EQ(mathcoreGetDimArg(i8), 1u);
    qxArray* v = qxCreateDoubleMatrix_730(1, 2, qxREAL);
    EXPECT_THROW(mathcoreGetDimArg(v), qxhost::HostError);
    qxArray* s = qxCreateString("2");
    EXPECT_THROW(mathcoreGetDimArg(s), qxhost::HostError);
    for (qxArray* a : {i8, v, s}) qxDestroyArray(a);
}

TEST(Interpreter, CallsHostFunctionsByName) {
    qxhost::registerHostFunction("test.twice", [](int nlhs, qxArray** plhs, int nrhs, qxArray** prhs) {
        ASSERT_EQ(nrhs, 1);
        plhs[0] = qxCreateDoubleScalar(2 * qxGetScalar(prhs[0]));
        (void)nlhs;
    });
    qxArray* in = qxCreateDoubleScalar(21);
    qxArray* out = nullptr;
    EXPECT_EQ(inCallFcn(1, &out, 1, &in, "test.twice"), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(qxGetScalar(out), 42.0);
    qxDestroyArray(out);
    qxDestroyArray(in);

    try {
        inCallFcn(1, &out, 0, nullptr, "test.noSuchFunction");
        ADD_FAILURE();
    } catch (const qxhost::HostError& e) {
        EXPECT_EQ(e.identifier(), "Quivex:UndefinedFunction");
        EXPECT_EQ(e.message(), "Undefined function 'test.noSuchFunction'.");
    }
    qxhost::registerHostFunction("test.twice", nullptr);
    EXPECT_FALSE(qxhost::hasHostFunction("test.twice"));
}

}  // namespace
