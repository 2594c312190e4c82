// SUM, PROD, ANY and ALL along every dimension of awkward shapes, against results computed here
// on the host; the empty-input and singleton rules, the class limits and the launch strategy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dataops/reductions.h"
#include "device_arrays.h"
#include "hosterror.h"

using namespace Corvantis::GPU;
using namespace Corvantis::GPU::dataops;
using namespace reductionstest;

namespace {

enum class Op { Sum, Prod, Any, All };

const char* opName(Op op)
{
    switch (op) {
    case Op::Sum: return "sum";
    case Op::Prod: return "prod";
    case Op::Any: return "any";
    default: return "all";
    }
}

uint64_t mix(uint64_t i)
{
    return (i * 2654435761u) % 4294967296u;
}

bool isIntegerClass(qxClassID c)
{
    return c >= qxINT8_CLASS && c <= qxUINT64_CLASS;
}

bool isUnsignedClass(qxClassID c)
{
    return c == qxUINT8_CLASS || c == qxUINT16_CLASS || c == qxUINT32_CLASS || c == qxUINT64_CLASS;
}

// Values for SUM: small integers (with zeros) for integer and logical classes, quarters for
// floating classes; complex parts differ.
cplx sumValue(qxClassID cls, bool complex, uint64_t i)
{
    if (cls == qxLOGICAL_CLASS) {
        return mix(i) % 3 != 0 ? 1.0 : 0.0;
    }
    double re = isIntegerClass(cls) ? static_cast<double>((i * 7 + 3) % 9) - 4.0
                                    : static_cast<double>((i * 7 + 3) % 23) - 11.0 + 0.25 * (i % 4);
    if (isUnsignedClass(cls)) {
        re += 4.0;
    }
    const double im = complex ? static_cast<double>((i * 5 + 1) % 7) - 3.0 : 0.0;
    return {re, im};
}

// Values for PROD: signed powers of two (and complex units), so every product is exact in any
// order.
cplx prodValue(bool complex, uint64_t i)
{
    const double magnitude = i % 3 == 0 ? 2.0 : (i % 3 == 1 ? 0.5 : 1.0);
    if (complex) {
        const cplx units[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        return magnitude * units[mix(i) % 4];
    }
    return mix(i) % 2 == 0 ? magnitude : -magnitude;
}

// Values for ANY and ALL: mostly zero (sparse) or mostly not (dense), NaN among them for
// floating real data.
cplx logicalTestValue(qxClassID cls, bool complex, uint64_t i, bool sparse)
{
    const bool zero = sparse ? mix(i) % 13 != 0 : mix(i) % 13 == 0;
    if (zero) {
        return 0.0;
    }
    if ((cls == qxDOUBLE_CLASS || cls == qxSINGLE_CLASS) && !complex && mix(i + 7) % 5 == 0) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (complex && i % 2 == 0) {
        return {0.0, 2.0};
    }
    return 1.0 + static_cast<double>(i % 3);
}

struct Slicing {
    uint64_t before = 1, len = 1, after = 1;
};

Slicing slicingFor(const Dims& dims, uint64_t dim)
{
    Slicing s;
    for (uint64_t k = 0; k < dims.size(); ++k) {
        if (k + 1 < dim) {
            s.before *= dims[k];
        } else if (k + 1 == dim) {
            s.len = dims[k];
        } else {
            s.after *= dims[k];
        }
    }
    return s;
}

bool isNaNValue(const cplx& v)
{
    return std::isnan(v.real()) || std::isnan(v.imag());
}

// The reduction along dim (resolved, 1-based), stored in the output class.
HostValues hostReduce(const HostValues& in, uint64_t dim, Op op, qxClassID outCls)
{
    const Slicing s = slicingFor(in.dims, dim);
    HostValues out{in.dims, outCls, in.complex && (op == Op::Sum || op == Op::Prod), {}};
    if (dim <= out.dims.size()) {
        out.dims[dim - 1] = 1;
    }
    for (uint64_t a = 0; a < s.after; ++a) {
        for (uint64_t b = 0; b < s.before; ++b) {
            cplx acc = op == Op::Sum ? 0.0 : 1.0;
            bool any = false, all = true;
            for (uint64_t k = 0; k < s.len; ++k) {
                const cplx v = in.values[b + k * s.before + a * s.before * s.len];
                if (op == Op::Sum) {
                    acc += v;
                } else if (op == Op::Prod) {
                    acc *= v;
                }
                const bool nonZero = v != 0.0;
                any = any || (nonZero && !isNaNValue(v));
                all = all && nonZero;
            }
            if (op == Op::Any) {
                acc = any ? 1.0 : 0.0;
            } else if (op == Op::All) {
                acc = all ? 1.0 : 0.0;
            }
            out.values.push_back(acc);
        }
    }
    return stored(out);
}

// Sum of magnitudes along the reduced slices: the scale of a floating-point error.
std::vector<double> hostMagnitudes(const HostValues& in, uint64_t dim)
{
    const Slicing s = slicingFor(in.dims, dim);
    std::vector<double> m;
    for (uint64_t a = 0; a < s.after; ++a) {
        for (uint64_t b = 0; b < s.before; ++b) {
            double acc = 0.0;
            for (uint64_t k = 0; k < s.len; ++k) {
                acc += std::abs(in.values[b + k * s.before + a * s.before * s.len]);
            }
            m.push_back(std::max(acc, 1.0));
        }
    }
    return m;
}

void expectSameValues(const HostValues& actual, const HostValues& expected,
                      const std::vector<double>& scale, double tol, const std::string& what)
{
    ASSERT_EQ(actual.dims, expected.dims) << what;
    ASSERT_EQ(actual.cls, expected.cls) << what;
    ASSERT_EQ(actual.complex, expected.complex) << what;
    ASSERT_EQ(actual.values.size(), expected.values.size()) << what;
    for (size_t i = 0; i < expected.values.size(); ++i) {
        const cplx a = actual.values[i], e = expected.values[i];
        if (tol == 0.0) {
            const bool sameNaN = std::isnan(a.real()) == std::isnan(e.real()) &&
                                 std::isnan(a.imag()) == std::isnan(e.imag());
            EXPECT_TRUE(sameNaN && (isNaNValue(e) || a == e))
                << what << " element " << i << ": " << a << " vs " << e;
        } else {
            EXPECT_LE(std::abs(a - e), tol * scale[i]) << what << " element " << i << ": " << a
                                                       << " vs " << e;
        }
    }
}

std::string dimsText(const Dims& dims)
{
    std::string t;
    for (uint64_t d : dims) {
        t += (t.empty() ? "" : "x") + std::to_string(d);
    }
    return t;
}

boost::shared_ptr<DevPtr> reduce(Op op, const boost::shared_ptr<DevPtr>& in, uint64_t dim,
                                 AccumulationType accumulation)
{
    switch (op) {
    case Op::Sum: return reductionSum(in, dim, accumulation);
    case Op::Prod: return reductionProd(in, dim, accumulation);
    case Op::Any: return reductionAny(in, dim);
    default: return reductionAll(in, dim);
    }
}

struct TypeCase {
    Op op;
    qxClassID cls;
    bool complex;
    AccumulationType accumulation;
    bool large;  // also run on the 10^6-element vector
};

class ReductionsTest : public ::testing::Test {
protected:
    void SetUp() override { CuDevMgr::getInstance().getCurrentDev(); }
};

// Every dimension of each shape (the default, each one, and one past the last), against the
// host's reduction of the same stored values.
void checkAllDimensions(const TypeCase& tc, const std::vector<Dims>& shapes, bool sparse)
{
    for (const Dims& dims : shapes) {
        if (numelOf(dims) > 100000 && !tc.large) {
            continue;
        }
        HostValues in{dims, tc.cls, tc.complex, {}};
        for (uint64_t i = 0; i < numelOf(dims); ++i) {
            in.values.push_back(tc.op == Op::Sum    ? sumValue(tc.cls, tc.complex, i)
                                : tc.op == Op::Prod ? prodValue(tc.complex, i)
                                                    : logicalTestValue(tc.cls, tc.complex, i, sparse));
        }
        in = stored(in);
        boost::shared_ptr<DevPtr> device = upload(in);
        const qxClassID outCls = tc.op == Op::Any || tc.op == Op::All ? qxLOGICAL_CLASS
                                 : tc.accumulation == ACCUMULATE_DOUBLE ? qxDOUBLE_CLASS
                                                                        : tc.cls;
        for (uint64_t dim = 0; dim <= dims.size() + 1; ++dim) {
            boost::shared_ptr<DevPtr> result = reduce(tc.op, device, dim, tc.accumulation);
            uint64_t resolved = dim;
            if (dim == 0) {
                resolved = 1;
                while (resolved <= dims.size() && dims[resolved - 1] == 1) {
                    ++resolved;
                }
                if (resolved > dims.size()) {
                    resolved = 1;
                }
            }
            const bool exact = outCls != qxDOUBLE_CLASS && outCls != qxSINGLE_CLASS;
            const bool singleWork = tc.cls == qxSINGLE_CLASS && outCls == qxSINGLE_CLASS;
            const double tol = exact ? 0.0 : (singleWork ? 1e-5 : 1e-12);
            const std::string what = std::string(opName(tc.op)) + " of " + dimsText(dims) + " " +
                                     qxArrayClassIDName(tc.cls) + (tc.complex ? " complex" : "") +
                                     " along " + std::to_string(dim);
            expectSameValues(download(*result), hostReduce(in, resolved, tc.op, outCls),
                             hostMagnitudes(in, resolved), tol, what);
        }
        // The input is never changed.
        expectSameValues(download(*device), in, std::vector<double>(in.values.size(), 1.0), 0.0,
                         "input after the reductions");
    }
}

const std::vector<Dims> awkwardShapes = {
    {1, 1}, {1, 1024}, {1025, 1}, {5, 3}, {2, 3, 4}, {1, 1, 7}, {1000, 50}, {3, 1, 2}, {1, 1000000},
};

}  // namespace

TEST_F(ReductionsTest, SumOfEveryAcceptedClassAlongEveryDimension)
{
    for (const TypeCase& tc : {
             TypeCase{Op::Sum, qxDOUBLE_CLASS, false, ACCUMULATE_NATIVE, true},
             TypeCase{Op::Sum, qxSINGLE_CLASS, false, ACCUMULATE_NATIVE, true},
             TypeCase{Op::Sum, qxDOUBLE_CLASS, true, ACCUMULATE_NATIVE, false},
             TypeCase{Op::Sum, qxSINGLE_CLASS, true, ACCUMULATE_NATIVE, false},
             TypeCase{Op::Sum, qxINT8_CLASS, false, ACCUMULATE_NATIVE, false},
             TypeCase{Op::Sum, qxUINT8_CLASS, false, ACCUMULATE_NATIVE, false},
             TypeCase{Op::Sum, qxINT16_CLASS, false, ACCUMULATE_NATIVE, false},
             TypeCase{Op::Sum, qxUINT16_CLASS, false, ACCUMULATE_NATIVE, false},
             TypeCase{Op::Sum, qxINT32_CLASS, false, ACCUMULATE_NATIVE, true},
             TypeCase{Op::Sum, qxUINT32_CLASS, false, ACCUMULATE_NATIVE, false},
             TypeCase{Op::Sum, qxLOGICAL_CLASS, false, ACCUMULATE_NATIVE, false},
             TypeCase{Op::Sum, qxSINGLE_CLASS, false, ACCUMULATE_DOUBLE, true},
             TypeCase{Op::Sum, qxINT64_CLASS, false, ACCUMULATE_DOUBLE, false},
             TypeCase{Op::Sum, qxUINT64_CLASS, false, ACCUMULATE_DOUBLE, false},
             TypeCase{Op::Sum, qxINT16_CLASS, true, ACCUMULATE_DOUBLE, false},
             TypeCase{Op::Sum, qxLOGICAL_CLASS, false, ACCUMULATE_DOUBLE, true},
             TypeCase{Op::Sum, qxUINT8_CLASS, false, ACCUMULATE_DOUBLE, false},
         }) {
        checkAllDimensions(tc, awkwardShapes, false);
    }
}

TEST_F(ReductionsTest, ProdOfFloatingClassesAlongEveryDimension)
{
    for (const TypeCase& tc : {
             TypeCase{Op::Prod, qxDOUBLE_CLASS, false, ACCUMULATE_NATIVE, true},
             TypeCase{Op::Prod, qxSINGLE_CLASS, false, ACCUMULATE_NATIVE, false},
             TypeCase{Op::Prod, qxSINGLE_CLASS, false, ACCUMULATE_DOUBLE, false},
             TypeCase{Op::Prod, qxDOUBLE_CLASS, true, ACCUMULATE_NATIVE, false},
             TypeCase{Op::Prod, qxSINGLE_CLASS, true, ACCUMULATE_DOUBLE, false},
         }) {
        checkAllDimensions(tc, awkwardShapes, false);
    }
}

TEST_F(ReductionsTest, AnyAndAllOfEveryClassAlongEveryDimension)
{
    for (Op op : {Op::Any, Op::All}) {
        for (bool sparse : {true, false}) {
            for (const TypeCase& tc : {
                     TypeCase{op, qxDOUBLE_CLASS, false, ACCUMULATE_NATIVE, true},
                     TypeCase{op, qxSINGLE_CLASS, false, ACCUMULATE_NATIVE, false},
                     TypeCase{op, qxINT8_CLASS, false, ACCUMULATE_NATIVE, false},
                     TypeCase{op, qxUINT64_CLASS, false, ACCUMULATE_NATIVE, false},
                     TypeCase{op, qxLOGICAL_CLASS, false, ACCUMULATE_NATIVE, true},
                     TypeCase{op, qxSINGLE_CLASS, true, ACCUMULATE_NATIVE, false},
                     TypeCase{op, qxINT16_CLASS, true, ACCUMULATE_NATIVE, false},
                 }) {
                checkAllDimensions(tc, awkwardShapes, sparse);
            }
        }
    }
}

TEST_F(ReductionsTest, NativeIntegerSumsAccumulateBeyondTheClassAndSaturateOnce)
{
    // int8: 100 + 100 - 100 is 100, although the running sum passes 127.
    HostValues in{{3, 2}, qxINT8_CLASS, false, {100, 100, -100, -100, -100, 90}};
    boost::shared_ptr<DevPtr> r = reductionSum(upload(in), 1, ACCUMULATE_NATIVE);
    EXPECT_EQ(download(*r).values, (std::vector<cplx>{100, -110}));
    // Along dimension 2, the strided kernel: 0, 0 and -10.
    r = reductionSum(upload(in), 2, ACCUMULATE_NATIVE);
    EXPECT_EQ(download(*r).values, (std::vector<cplx>{0, 0, -10}));
    // Two passes over a vector: the partial sums (127 and -128 when saturated) do not reach
    // the result, only the exact sum saturates.
    HostValues ones{{1, 1025}, qxINT8_CLASS, false, {}};
    for (int i = 0; i < 1025; ++i) {
        ones.values.push_back(i < 600 ? 1.0 : -1.0);
    }
    boost::shared_ptr<DevPtr> vectorSum = reductionSum(upload(ones), 0, ACCUMULATE_NATIVE);
    EXPECT_EQ(vectorSum->getClass(), qxINT8_CLASS);
    EXPECT_EQ(download(*vectorSum).values, (std::vector<cplx>{127}));
    ones.cls = qxINT16_CLASS;
    ones.dims = {1, 1, 1025};
    EXPECT_EQ(download(*reductionSum(upload(ones), 0, ACCUMULATE_NATIVE)).values,
              (std::vector<cplx>{175}));
    // uint16 overflow saturates.
    HostValues big{{1, 3}, qxUINT16_CLASS, false, {60000, 60000, 1}};
    EXPECT_EQ(download(*reductionSum(upload(big), 0, ACCUMULATE_NATIVE)).values,
              (std::vector<cplx>{65535}));
    EXPECT_EQ(download(*reductionSum(upload(big), 0, ACCUMULATE_DOUBLE)).values,
              (std::vector<cplx>{120001}));
}

TEST_F(ReductionsTest, EmptyInputs)
{
    struct Case {
        Dims dims;
        uint64_t dim;
        Dims expected;
    };
    for (const Case& c : {Case{{0, 0}, 0, {1, 1}}, Case{{0, 0}, 1, {1, 0}},
                          Case{{0, 3}, 0, {1, 3}}, Case{{3, 0}, 1, {1, 0}},
                          Case{{3, 0}, 0, {1, 0}}, Case{{3, 0}, 2, {3, 1}},
                          Case{{3, 0}, 3, {3, 0}}, Case{{1, 0}, 0, {1, 1}},
                          Case{{2, 0, 4}, 0, {1, 0, 4}}, Case{{2, 0, 4}, 2, {2, 1, 4}}}) {
        for (bool complex : {false, true}) {
            boost::shared_ptr<DevPtr> in = upload(HostValues{c.dims, qxDOUBLE_CLASS, complex, {}});
            const std::string what = dimsText(c.dims) + " along " + std::to_string(c.dim);
            const uint64_t n = numelOf(c.expected);
            struct Expected {
                Op op;
                qxClassID cls;
                bool complex;
                double value;
            };
            for (const Expected& e : {Expected{Op::Sum, qxDOUBLE_CLASS, complex, 0.0},
                                      Expected{Op::Prod, qxDOUBLE_CLASS, complex, 1.0},
                                      Expected{Op::Any, qxLOGICAL_CLASS, false, 0.0},
                                      Expected{Op::All, qxLOGICAL_CLASS, false, 1.0}}) {
                expectSameValues(download(*reduce(e.op, in, c.dim, ACCUMULATE_NATIVE)),
                                 HostValues{c.expected, e.cls, e.complex,
                                            std::vector<cplx>(n, e.value)},
                                 std::vector<double>(n, 1.0), 0.0,
                                 std::string(opName(e.op)) + " " + what);
            }
        }
    }
    // The output class of an empty input follows the accumulation.
    boost::shared_ptr<DevPtr> e16 = upload(HostValues{{0, 0}, qxINT16_CLASS, false, {}});
    EXPECT_EQ(reductionSum(e16, 0, ACCUMULATE_NATIVE)->getClass(), qxINT16_CLASS);
    EXPECT_EQ(reductionSum(e16, 0, ACCUMULATE_DOUBLE)->getClass(), qxDOUBLE_CLASS);
    boost::shared_ptr<DevPtr> es = upload(HostValues{{0, 2}, qxSINGLE_CLASS, true, {}});
    boost::shared_ptr<DevPtr> p = reductionProd(es, 0, ACCUMULATE_NATIVE);
    EXPECT_EQ(p->getClass(), qxSINGLE_CLASS);
    EXPECT_EQ(download(*p).values, (std::vector<cplx>{1.0, 1.0}));
    EXPECT_EQ(reductionProd(es, 0, ACCUMULATE_DOUBLE)->getClass(), qxDOUBLE_CLASS);
    EXPECT_EQ(reductionSum(upload(HostValues{{0, 0}, qxLOGICAL_CLASS, false, {}}), 0,
                           ACCUMULATE_NATIVE)
                  ->getClass(),
              qxLOGICAL_CLASS);
}

TEST_F(ReductionsTest, ClassLimitsAreCheckedBeforeAnyWork)
{
    struct Case {
        qxClassID cls;
        bool complex;
        bool sum;
        AccumulationType accumulation;
        const char* id;
        const char* message;
    };
    const char* complexInt = "zephyrix:gpu:sum:ComplexIntegersNotSupported";
    const char* native64 = "zephyrix:gpu:sum:Native64BitIntNotSupported";
    const char* onlyFloat = "zephyrix:gpu:prod:OnlyFloatSupported";
    for (const Case& c : {
             Case{qxINT16_CLASS, true, true, ACCUMULATE_NATIVE, complexInt,
                  "Complex integer summation is not supported."},
             // The complex test comes first, also for 64-bit integers.
             Case{qxINT64_CLASS, true, true, ACCUMULATE_NATIVE, complexInt,
                  "Complex integer summation is not supported."},
             Case{qxINT64_CLASS, false, true, ACCUMULATE_NATIVE, native64,
                  "SUM is not supported with native accumulation for 64-bit integers."},
             Case{qxUINT64_CLASS, false, true, ACCUMULATE_NATIVE, native64,
                  "SUM is not supported with native accumulation for 64-bit integers."},
             Case{qxINT32_CLASS, false, false, ACCUMULATE_NATIVE, onlyFloat,
                  "PROD is only supported for floating point input."},
             Case{qxINT32_CLASS, false, false, ACCUMULATE_DOUBLE, onlyFloat,
                  "PROD is only supported for floating point input."},
             Case{qxLOGICAL_CLASS, false, false, ACCUMULATE_DOUBLE, onlyFloat,
                  "PROD is only supported for floating point input."},
         }) {
        for (const Dims& dims : {Dims{2, 3}, Dims{0, 0}}) {
            HostValues h{dims, c.cls, c.complex, {}};
            h.values.assign(numelOf(dims), cplx(1, 1));
            boost::shared_ptr<DevPtr> in = upload(h);
            if (c.sum) {
                EXPECT_HOST_ERROR(reductionSum(in, 0, c.accumulation), c.id, c.message);
            } else {
                EXPECT_HOST_ERROR(reductionProd(in, 0, c.accumulation), c.id, c.message);
            }
        }
    }
}

TEST_F(ReductionsTest, SingletonDimensionsLaunchNoReduction)
{
    HostValues h{{4, 5}, qxSINGLE_CLASS, false, {}};
    for (int i = 0; i < 20; ++i) {
        h.values.push_back(i - 7.5);
    }
    boost::shared_ptr<DevPtr> in = upload(h);
    std::string trace;
    boost::shared_ptr<DevPtr> same;
    trace = traceOf([&] { same = reductionSum(in, 3, ACCUMULATE_NATIVE); });
    EXPECT_EQ(same, in);
    EXPECT_FALSE(contains(trace, "Preparing for a segmented reduction."));
    EXPECT_EQ(reductionProd(in, 3, ACCUMULATE_NATIVE), in);

    boost::shared_ptr<DevPtr> cast = reductionSum(in, 3, ACCUMULATE_DOUBLE);
    EXPECT_NE(cast, in);
    EXPECT_EQ(cast->getClass(), qxDOUBLE_CLASS);
    HostValues expected = h;
    expected.cls = qxDOUBLE_CLASS;
    expectSameValues(download(*cast), expected, std::vector<double>(20, 1.0), 0.0, "cast");

    // A 1x1 input is not reduced; ANY and ALL test the element, NaN included.
    boost::shared_ptr<DevPtr> nan =
        upload(HostValues{{1, 1}, qxDOUBLE_CLASS, false, {std::numeric_limits<double>::quiet_NaN()}});
    EXPECT_EQ(reductionSum(nan, 0, ACCUMULATE_NATIVE), nan);
    for (uint64_t dim : {0, 1}) {
        boost::shared_ptr<DevPtr> any = reductionAny(nan, dim);
        boost::shared_ptr<DevPtr> all = reductionAll(nan, dim);
        EXPECT_EQ(download(*any).values, (std::vector<cplx>{0.0}));
        EXPECT_EQ(download(*all).values, (std::vector<cplx>{1.0}));
        EXPECT_EQ(any->getClass(), qxLOGICAL_CLASS);
    }
    // Along a singleton dimension of a matrix, ALL and ANY keep its shape.
    boost::shared_ptr<DevPtr> allRows = reductionAll(in, 3);
    EXPECT_EQ(download(*allRows).dims, (Dims{4, 5}));
}

TEST_F(ReductionsTest, PassesAndStridesOfTheStrategy)
{
    struct Case {
        Dims dims;
        uint64_t dim;
        std::vector<std::string> traced;
        int segmentedPasses;
    };
    for (const Case& c : {
             Case{{1, 1024}, 0, {"Initial numSegments 1, numel 1024."}, 1},
             Case{{1, 1025}, 0, {"Initial numSegments 2, numel 1025.", "Segment length 513, numel 1025",
                                 "Initial numSegments 1, numel 2."}, 2},
             Case{{1000000, 1}, 0, {"Initial numSegments 977, numel 1000000.", "Grid size [32, 32]",
                                    "Initial numSegments 1, numel 977."}, 2},
             Case{{5, 3}, 1, {"Initial numSegments 3, numel 15.", "Segment length 5, numel 15"}, 1},
             Case{{5, 3}, 2, {"Stride 5, numSteps 3", "Performing reduction along dimension 2."}, 0},
             Case{{2, 3, 4}, 3, {"Stride 6, numSteps 4"}, 0},
             Case{{1, 1, 7}, 0, {"Initial numSegments 1, numel 7."}, 1},
             Case{{1000, 50}, 2, {"Stride 1000, numSteps 50", "Grid size [2, 2]"}, 0},
         }) {
        HostValues h{c.dims, qxDOUBLE_CLASS, false, std::vector<cplx>(numelOf(c.dims), 1.0)};
        boost::shared_ptr<DevPtr> in = upload(h);
        boost::shared_ptr<DevPtr> out;
        const std::string trace = traceOf([&] { out = reductionSum(in, c.dim, ACCUMULATE_NATIVE); });
        for (const std::string& t : c.traced) {
            EXPECT_TRUE(contains(trace, t)) << dimsText(c.dims) << ": no trace " << t;
        }
        int passes = 0;
        for (size_t at = trace.find("Preparing for a segmented reduction."); at != std::string::npos;
             at = trace.find("Preparing for a segmented reduction.", at + 1)) {
            ++passes;
        }
        EXPECT_EQ(passes, c.segmentedPasses) << dimsText(c.dims);
        EXPECT_TRUE(contains(trace, "builtins/gpu/dataops/reductions")) << dimsText(c.dims);
    }
}
