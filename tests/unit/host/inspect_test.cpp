// Inspection calls, size arguments, colon ranges and size limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qx.h"

namespace {

qxArray* matrix(size_t m, size_t n, std::initializer_list<double> values) {
    qxArray* a = qxCreateDoubleMatrix_730(m, n, qxREAL);
    size_t i = 0;
    for (double v : values) qxGetPr(a)[i++] = v;
    return a;
}

TEST(Inspect, IntegerScalarsAndVectors) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        qxArray* a;
        bool intScalar;
        bool intVector;
    };
    qxArray* cx = qxCreateDoubleMatrix_730(1, 1, qxCOMPLEX);
    Case cases[] = {
        {matrix(1, 1, {2}), true, true},
        {matrix(1, 1, {1e10}), true, true},
        {matrix(1, 1, {1.5}), false, false},
        {matrix(1, 1, {inf}), false, false},
        {matrix(1, 3, {16, 16, 4}), false, true},
        {matrix(3, 1, {1, 2, 2.5}), false, false},
        {matrix(2, 2, {1, 2, 3, 4}), false, false},
        {matrix(0, 0, {}), false, false},
        {matrix(1, 0, {}), false, true},
        {cx, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qxIsIntScalar(c.a), c.intScalar) << qxGetM(c.a) << "x" << qxGetN(c.a);
        EXPECT_EQ(qxIsIntVector(c.a), c.intVector) << qxGetM(c.a) << "x" << qxGetN(c.a);
        qxDestroyArray(c.a);
    }
}

TEST(Inspect, ScalarValues) {
    qxArray* i64 = qxCreateNumericScalar(qxINT64_CLASS, qxREAL);
    *static_cast<int64_t*>(i64->pr) = 9007199254740993LL;  // not representable as a double
    EXPECT_EQ(qxGetScalarInt(i64), 9007199254740993LL);
    qxArray* d = qxCreateDoubleScalar(-7.9);
    EXPECT_EQ(qxGetScalarInt(d), -7);
    qxArray* c = qxCreateString("A");
    EXPECT_EQ(qxGetScalar(c), 65.0);
    qxArray* cell = qxCreateCellMatrix_730(1, 1);
    EXPECT_THROW(qxGetScalar(cell), qxhost::HostError);
    for (qxArray* a : {i64, d, c, cell}) qxDestroyArray(a);
}

TEST(Inspect, ClassNamesRoundTrip) {
    for (int id = qxCELL_CLASS; id <= qxUINT64_CLASS; ++id) {
        if (id == qxVOID_CLASS) continue;
        auto cls = static_cast<qxClassID>(id);
        EXPECT_EQ(qxClassIDFromClassName(qxArrayClassIDName(cls)), cls) << id;
    }
    EXPECT_EQ(qxClassIDFromClassName("float"), qxVOID_CLASS);
    qxArray* a = qxCreateNumericMatrix_730(1, 1, qxUINT32_CLASS, qxREAL);
    EXPECT_STREQ(qxGetClassName(a), "uint32");
    EXPECT_TRUE(qxIsClass(a, "uint32"));
    EXPECT_FALSE(qxIsClass(a, "double"));
    qxDestroyArray(a);
}

TEST(Inspect, GetDimsReadsSizeVectorsAndScalars) {
    qxArray* v = matrix(1, 3, {2, 0, -4});
    size_t dims[3] = {9, 9, 9};
    size_t n = 0;
    qxGetDims(1, &v, dims, &n);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(dims[0], 2u);
    EXPECT_EQ(dims[1], 0u);
    EXPECT_EQ(dims[2], 0u);  // negative sizes count as 0

    qxArray* m = matrix(1, 1, {5});
    qxArray* k = matrix(1, 1, {6});
    const qxArray* scalars[] = {m, k};
    qxGetDims(2, scalars, dims, &n);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(dims[1], 6u);

    qxArray* frac = matrix(1, 2, {2, 1.5});
    EXPECT_THROW(qxGetDims(1, &frac, dims, &n), qxhost::HostError);
    qxArray* text = qxCreateNumericMatrix_730(1, 2, qxCHAR_CLASS, qxREAL);
    qxArray* cx = qxCreateDoubleMatrix_730(1, 2, qxCOMPLEX);
    EXPECT_THROW(qxGetDims(1, &cx, dims, &n), qxhost::HostError);
    for (qxArray* a : {v, m, k, frac, text, cx}) qxDestroyArray(a);
}

TEST(Inspect, ColonRangeSizes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double a, step, b, count;
    };
    const Case cases[] = {
        {1, 1, 5, 5},       {1, 2, 6, 3},       {5, -1, 1, 5},   {1, 1, 0, 0},    {1, -1, 2, 0},
        {0, 0.1, 1, 11},    {1, 0, 5, 0},       {nan, 1, 5, 0},  {3, 1, 3, 1},    {0, 0.1, 0.3, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qxColonop_size(c.a, c.step, c.b, qxDOUBLE_CLASS), c.count) << c.a << ":" << c.step << ":" << c.b;
}

TEST(Inspect, CheckMNReturnsTheRowCountWithinLimits) {
    EXPECT_EQ(qxCheckMN(7, 1, 1), 7);
    EXPECT_EQ(qxCheckMN(0, 0, 8), 0);
    EXPECT_THROW(qxCheckMN(-1, 1, 1), qxhost::HostError);
    EXPECT_THROW(qxCheckMN(2000000000, 2000000000, 8), qxhost::HostError);
}

}  // namespace
