// Conversions between classes and to complex.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qx.h"

namespace {

qxArray* row(std::initializer_list<double> values) {
    qxArray* a = qxCreateDoubleMatrix_730(1, values.size(), qxREAL);
    size_t i = 0;
    for (double v : values) qxGetPr(a)[i++] = v;
    return a;
}

TEST(Conversion, MustBeReturnsTheSameArrayWhenTheClassMatches) {
    qxArray* a = row({1, 2});
    EXPECT_EQ(qxMustBe(a, qxDOUBLE_CLASS), a);
    qxArray* s = qxMustBe(a, qxSINGLE_CLASS);
    ASSERT_NE(s, a);
    EXPECT_TRUE(qxIsSingle(s));
    EXPECT_EQ(static_cast<float*>(s->pr)[1], 2.0f);
    qxDestroyArray(s);
    qxArray* cell = qxCreateCellMatrix_730(1, 1);
    EXPECT_THROW(qxMustBe(cell, qxDOUBLE_CLASS), qxhost::HostError);
    qxDestroyArray(cell);
    qxDestroyArray(a);
}

TEST(Conversion, IntegerTargetsRoundHalfAwayAndSaturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    qxArray* a = row({2.5, -2.5, 300, -300, nan, 1e300});
    qxArray* i8 = qxCreateConvertedCopy(a, qxINT8_CLASS);
    ASSERT_NE(i8, nullptr);
    const int8_t expect8[] = {3, -3, 127, -128, 0, 127};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<int8_t*>(i8->pr)[i], expect8[i]) << i;
    qxArray* u16 = qxCreateConvertedCopy(a, qxUINT16_CLASS);
    const uint16_t expect16[] = {3, 0, 300, 0, 0, 65535};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<uint16_t*>(u16->pr)[i], expect16[i]) << i;
    qxDestroyArray(i8);
    qxDestroyArray(u16);
    qxDestroyArray(a);

    qxArray* big = qxCreateNumericScalar(qxUINT64_CLASS, qxREAL);
    *static_cast<uint64_t*>(big->pr) = 18446744073709551615ull;
    qxArray* i64 = qxCreateConvertedCopy(big, qxINT64_CLASS);
    EXPECT_EQ(*static_cast<int64_t*>(i64->pr), std::numeric_limits<int64_t>::max());
    qxDestroyArray(i64);
    qxDestroyArray(big);
}

TEST(Conversion, FailuresGiveNull) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    qxArray* withNan = row({1, nan});
    EXPECT_EQ(qxCreateConvertedCopy(withNan, qxLOGICAL_CLASS), nullptr);
    qxArray* cx = qxCreateDoubleMatrix_730(1, 1, qxCOMPLEX);
    EXPECT_EQ(qxCreateConvertedCopy(cx, qxLOGICAL_CLASS), nullptr);
    EXPECT_EQ(qxCreateConvertedCopy(cx, qxCHAR_CLASS), nullptr);
    EXPECT_EQ(qxCreateConvertedCopy(cx, qxVOID_CLASS), nullptr);
    qxArray* cell = qxCreateCellMatrix_730(1, 1);
    EXPECT_EQ(qxCreateConvertedCopy(cell, qxDOUBLE_CLASS), nullptr);
    qxArray* sp = qxCreateSparse_730(2, 2, 1, qxREAL);
    EXPECT_EQ(qxCreateConvertedCopy(sp, qxSINGLE_CLASS), nullptr);
    for (qxArray* a : {withNan, cx, cell, sp}) qxDestroyArray(a);
}

TEST(Conversion, ComplexKeepsBothPlanes) {
    qxArray* cx = qxCreateDoubleMatrix_730(1, 2, qxCOMPLEX);
    qxGetPr(cx)[0] = 1.6; qxGetPi(cx)[0] = -2.4;
    qxArray* i32 = qxCreateConvertedCopy(cx, qxINT32_CLASS);
    ASSERT_TRUE(qxIsComplex(i32));
    EXPECT_EQ(static_cast<int32_t*>(i32->pr)[0], 2);
    EXPECT_EQ(static_cast<int32_t*>(i32->pi)[0], -2);
    qxDestroyArray(i32);
    qxDestroyArray(cx);
}

TEST(Conversion, MustBeComplexFromOneOrTwoParts) {
    qxArray* re = row({1, 2});
    qxArray* im = row({3, 4});
    qxArray* one = qxMustBeComplex(1, &re);
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(qxIsComplex(one));
    EXPECT_EQ(qxGetPr(one)[1], 2.0);
    EXPECT_EQ(qxGetPi(one)[1], 0.0);
    EXPECT_NE(one->pr, re->pr);  // the argument stays the caller's

    const qxArray* parts[] = {re, im};
    qxArray* two = qxMustBeComplex(2, parts);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(qxGetPr(two)[0], 1.0);
    EXPECT_EQ(qxGetPi(two)[1], 4.0);

    qxArray* shorter = row({1});
    const qxArray* mismatched[] = {re, shorter};
    EXPECT_EQ(qxMustBeComplex(2, mismatched), nullptr);
    const qxArray* complexPart[] = {re, one};
    EXPECT_EQ(qxMustBeComplex(2, complexPart), nullptr);
    qxArray* text = qxCreateString("ab");
    EXPECT_EQ(qxMustBeComplex(1, &text), nullptr);
    EXPECT_EQ(qxMustBeComplex(3, parts), nullptr);
    for (qxArray* a : {re, im, one, two, shorter, text}) qxDestroyArray(a);
}

}  // namespace
