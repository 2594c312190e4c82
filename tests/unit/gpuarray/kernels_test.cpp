// The array helpers and the kernel runs behind them, checked against reference values computed
// here on the host, on sizes 1, 193 (two grid sides) and 1000. Inputs are written to the device
// and results read back raw, so each kernel is checked on its own.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devicearrays.h"
#include "gpu/main/devmethods.h"
#include "hosterror.h"
#include "main/complextransfers.h"

using namespace Corvantis::GPU;
using namespace gputest;

namespace {

const size_t testSizes[] = {1, 193, 1000};

std::string pairName(const ClassTraits& from, const ClassTraits& to, size_t n)
{
    return std::string(from.name) + " -> " + to.name + " n=" + std::to_string(n);
}

std::vector<Element> realElements(const std::vector<Real>& values)
{
    std::vector<Element> elements;
    for (Real v : values) {
        elements.push_back({v, 0});
    }
    return elements;
}

}  // namespace

TEST(Casts, EveryRealPairMatchesTheConversionRules)
{
    for (const ClassTraits& from : realClasses()) {
        for (const ClassTraits& to : realClasses()) {
            for (size_t n : testSizes) {
                std::vector<Real> values = testValues(from.id, n, n, 11);
                if (to.id == qxLOGICAL_CLASS) {
                    for (Real& v : values) {
                        v = std::isnan(v) ? 2 : v;
                    }
                }
                boost::shared_ptr<DevPtr> a = rawDeviceArray(from.id, realElements(values), false);
                boost::shared_ptr<DevPtr> b = gpuMustBe(a, to.id);
                EXPECT_EQ(b->getClass(), to.id);
                EXPECT_EQ(b == a, from.id == to.id) << pairName(from, to, n);
                std::vector<Element> expected;
                for (Real v : values) {
                    expected.push_back({toClass(v, to.id), 0});
                }
                EXPECT_SAME_ELEMENTS(expected, deviceElements(*b), false, pairName(from, to, n));
            }
        }
    }
}

TEST(Casts, EveryComplexPairConvertsBothParts)
{
    for (const ClassTraits& from : numericClasses()) {
        for (const ClassTraits& to : numericClasses()) {
            for (size_t n : testSizes) {
                const std::vector<Element> values = testElements(from.id, n, n + 3, 23);
                boost::shared_ptr<DevPtr> a = rawDeviceArray(from.id, values, true);
                boost::shared_ptr<DevPtr> b = gpuMustBe(a, to.id);
                EXPECT_EQ(b->getComplexity(), qxCOMPLEX);
                std::vector<Element> expected;
                for (const Element& v : values) {
                    expected.push_back({toClass(v.re, to.id), toClass(v.im, to.id)});
                }
                EXPECT_SAME_ELEMENTS(expected, deviceElements(*b), true, pairName(from, to, n));
            }
        }
    }
}

TEST(Casts, NaNToLogicalAndComplexToLogicalAreRefused)
{
    for (qxClassID cls : {qxDOUBLE_CLASS, qxSINGLE_CLASS}) {
        boost::shared_ptr<DevPtr> a = rawDeviceArray(cls, realElements({1, 0, NAN, 4}), false);
        EXPECT_HOST_ERROR(gpuMustBe(a, qxLOGICAL_CLASS), "zephyrix:gpu:cast:NoLogicalNan",
                          "NaN's cannot be converted to logicals.");
    }
    boost::shared_ptr<DevPtr> c = rawDeviceArray(qxDOUBLE_CLASS, {{1, 2}}, true);
    EXPECT_HOST_ERROR(gpuMustBe(c, qxLOGICAL_CLASS), "zephyrix:gpu:BadDataType",
                      "Complex logical GPU arrays are not supported.");
}

TEST(ComplexParts, RealImagAndConjOfEveryClass)
{
    for (const ClassTraits& cls : numericClasses()) {
        for (size_t n : testSizes) {
            const std::vector<Element> values = testElements(cls.id, n, n, 5);
            boost::shared_ptr<DevPtr> a = rawDeviceArray(cls.id, values, true);
            std::vector<Element> re, im, conj;
            for (const Element& v : values) {
                re.push_back({v.re, 0});
                im.push_back({v.im, 0});
                conj.push_back({v.re, toClass(-v.im, cls.id)});  // integers saturate
            }
            const std::string what = std::string(cls.name) + " n=" + std::to_string(n);
            EXPECT_SAME_ELEMENTS(re, deviceElements(*gpuReal(a, false)), false, what);
            EXPECT_SAME_ELEMENTS(im, deviceElements(*gpuImag(a, false)), false, what);
            boost::shared_ptr<DevPtr> copy = gpuConj(a, false);
            EXPECT_NE(copy, a);
            EXPECT_SAME_ELEMENTS(conj, deviceElements(*copy), true, what);
            EXPECT_SAME_ELEMENTS(values, deviceElements(*a), true, what + " (input kept)");
            // In place: the same array, conjugated.
            EXPECT_EQ(gpuConj(a, true), a);
            EXPECT_SAME_ELEMENTS(conj, deviceElements(*a), true, what + " (in place)");
        }
    }
}

TEST(ComplexParts, RealInputsAreReusedCopiedOrGiveZeros)
{
    boost::shared_ptr<DevPtr> a = rawDeviceArray(qxINT16_CLASS, realElements({3, -4, 5}), false);
    EXPECT_EQ(gpuReal(a, true), a);
    EXPECT_EQ(gpuConj(a, true), a);
    for (const boost::shared_ptr<DevPtr>& copy : {gpuReal(a, false), gpuConj(a, false)}) {
        EXPECT_NE(copy->getKey(), a->getKey());
        EXPECT_SAME_ELEMENTS(deviceElements(*a), deviceElements(*copy), false, "copy");
    }
    for (bool reuse : {false, true}) {
        boost::shared_ptr<DevPtr> zeros = gpuImag(a, reuse);
        EXPECT_NE(zeros, a);
        EXPECT_EQ(zeros->getClass(), qxINT16_CLASS);
        EXPECT_SAME_ELEMENTS(realElements({0, 0, 0}), deviceElements(*zeros), false, "imag");
    }
}

TEST(ComplexKernel, InterleavesPartsWithEitherPartBroadcast)
{
    for (const ClassTraits& cls : numericClasses()) {
        for (size_t n : testSizes) {
            const std::vector<Element> values = testElements(cls.id, n, n + 1, 9);
            std::vector<Element> re, im;
            for (const Element& v : values) {
                re.push_back({v.re, 0});
                im.push_back({v.im, 0});
            }
            boost::shared_ptr<DevPtr> reArray = rawDeviceArray(cls.id, re, false);
            boost::shared_ptr<DevPtr> imArray = rawDeviceArray(cls.id, im, false);
            boost::shared_ptr<DevPtr> reOne = rawDeviceArray(cls.id, {re.back()}, false);
            boost::shared_ptr<DevPtr> imOne = rawDeviceArray(cls.id, {im.back()}, false);
            std::vector<Element> reBroadcast, imBroadcast;
            for (const Element& v : values) {
                reBroadcast.push_back({re.back().re, v.im});
                imBroadcast.push_back({v.re, im.back().re});
            }
            const std::string what = std::string(cls.name) + " n=" + std::to_string(n);
            EXPECT_SAME_ELEMENTS(values, deviceElements(*gpuComplex(reArray, false, imArray, false)),
                                 true, what);
            boost::shared_ptr<DevPtr> r = gpuComplex(reOne, true, imArray, false);
            EXPECT_EQ(r->getNumel(), n);
            EXPECT_SAME_ELEMENTS(reBroadcast, deviceElements(*r), true, what + " re broadcast");
            EXPECT_SAME_ELEMENTS(imBroadcast, deviceElements(*gpuComplex(reArray, false, imOne, true)),
                                 true, what + " im broadcast");
            std::vector<Element> zeroImag;
            for (const Element& v : re) {
                zeroImag.push_back({v.re, 0});
            }
            EXPECT_SAME_ELEMENTS(zeroImag, deviceElements(*gpuMustBeComplex(reArray)), true,
                                 what + " must be complex");
        }
    }
}

TEST(ComplexKernel, BroadcastRealPartTakesTheImaginaryShape)
{
    HostArray im(hostArray(qxDOUBLE_CLASS, {2, 2}, {{1, 0}, {2, 0}, {3, 0}, {4, 0}}, false));
    boost::shared_ptr<DevPtr> imArray = DevPtr::build(im.a, true, currentDevice());
    boost::shared_ptr<DevPtr> reArray = rawDeviceArray(qxDOUBLE_CLASS, {{-0.5, 0}}, false);
    boost::shared_ptr<DevPtr> c = gpuComplex(reArray, true, imArray, false);
    EXPECT_EQ(c->getNDims(), 2u);
    EXPECT_EQ(c->getDimensions()[0], 2u);
    EXPECT_EQ(c->getDimensions()[1], 2u);
    EXPECT_SAME_ELEMENTS((std::vector<Element>{{-0.5, 1}, {-0.5, 2}, {-0.5, 3}, {-0.5, 4}}),
                         deviceElements(*c), true, "2x2");
}

TEST(ComplexTransfers, UploadInterleavesAndGatherSplits)
{
    // The complex single 2x3 array with real plane 1..6 and imaginary plane 7..12.
    std::vector<Element> planes;
    for (int i = 1; i <= 6; ++i) {
        planes.push_back({static_cast<Real>(i), static_cast<Real>(i + 6)});
    }
    HostArray host(hostArray(qxSINGLE_CLASS, {2, 3}, planes, true));
    boost::shared_ptr<DevPtr> p = DevPtr::build(host.a, true, currentDevice());
    std::vector<float> raw(12);
    ASSERT_EQ(cuMemcpyDtoH(raw.data(), p->ptr(), 48), CUDA_SUCCESS);
    EXPECT_EQ(raw, (std::vector<float>{1, 7, 2, 8, 3, 9, 4, 10, 5, 11, 6, 12}));
    HostArray back(p->retrieve());
    EXPECT_TRUE(qxIsComplex(back.a));
    EXPECT_EQ(qxGetM(back.a), 2u);
    EXPECT_EQ(qxGetN(back.a), 3u);
    EXPECT_SAME_ELEMENTS(planes, hostElements(back.a), true, "gather");

    for (const ClassTraits& cls : numericClasses()) {
        for (size_t n : testSizes) {
            const std::vector<Element> values = testElements(cls.id, n, n + 5, 31);
            const std::string what = std::string(cls.name) + " n=" + std::to_string(n);
            EXPECT_SAME_ELEMENTS(values, deviceElements(*upload(cls.id, values, true)), true,
                                 what + " upload");
            boost::shared_ptr<DevPtr> raw = rawDeviceArray(cls.id, values, true);
            HostArray gathered(raw->retrieve());
            EXPECT_SAME_ELEMENTS(values, hostElements(gathered.a), true, what + " gather");
            HostArray last(raw->retrieveElement(n));
            EXPECT_SAME_ELEMENTS(std::vector<Element>{values.back()}, hostElements(last.a), true,
                                 what + " last element");
        }
    }
}

TEST(ComparisonKernel, EqualityAcrossClassesWithNaNsBothWays)
{
    static const std::vector<Real> pool = {0, -0.0L, 1, -1, 3, 0.1L, 2.5L, NAN, INFINITY, 300,
                                           9007199254740993.0L, 255, -128, 65535, NAN, 7};
    std::vector<std::pair<qxClassID, bool>> types;
    for (const ClassTraits& cls : realClasses()) {
        types.push_back({cls.id, false});
    }
    for (const ClassTraits& cls : numericClasses()) {
        types.push_back({cls.id, true});
    }
    for (const auto& [aClass, aComplex] : types) {
        const std::vector<std::pair<qxClassID, bool>> partners = {
            {aClass, aComplex}, {qxDOUBLE_CLASS, false}, {qxSINGLE_CLASS, true}};
        for (const auto& [bClass, bComplex] : partners) {
            for (size_t n : testSizes) {
                std::vector<Element> a(n), b(n);
                for (size_t i = 0; i < n; ++i) {
                    // Every other element pairs equal pool values, the rest differ or not.
                    const size_t j = i % pool.size();
                    const size_t k = i % 2 == 0 ? j : (i * 5 + 3) % pool.size();
                    a[i] = {toClass(pool[j], aClass), aComplex ? toClass(pool[(j + i / 16) % pool.size()], aClass) : 0};
                    b[i] = {toClass(pool[k], bClass), bComplex ? toClass(pool[(k + i / 16) % pool.size()], bClass) : 0};
                }
                boost::shared_ptr<DevPtr> da = rawDeviceArray(aClass, a, aComplex);
                boost::shared_ptr<DevPtr> db = rawDeviceArray(bClass, b, bComplex);
                for (bool equalNaNs : {false, true}) {
                    std::vector<Element> expected;
                    for (size_t i = 0; i < n; ++i) {
                        auto partEqual = [&](Real x, Real y) {
                            return (equalNaNs && std::isnan(x) && std::isnan(y)) || x == y;
                        };
                        expected.push_back({partEqual(a[i].re, b[i].re) && partEqual(a[i].im, b[i].im) ? 1.0L : 0.0L, 0});
                    }
                    boost::shared_ptr<DevPtr> out = equalNaNs ? gpuIsEqualWithEqualNaNsElementwise(da, db)
                                                              : gpuIsEqualElementwise(da, db);
                    EXPECT_EQ(out->getClass(), qxLOGICAL_CLASS);
                    EXPECT_EQ(out->getDimensions()[0], n);
                    EXPECT_EQ(out->getDimensions()[1], 1u);
                    EXPECT_SAME_ELEMENTS(expected, deviceElements(*out), false,
                                         std::string(traitsOf(aClass).name) + (aComplex ? "c" : "") +
                                             " vs " + traitsOf(bClass).name + (bComplex ? "c" : "") +
                                             " n=" + std::to_string(n) + " equalNaNs=" +
                                             std::to_string(equalNaNs));
                }
            }
        }
    }
}

TEST(ComparisonKernel, ResultIsAColumnOfTheFirstOperandsCount)
{
    HostArray x(hostArray(qxDOUBLE_CLASS, {3, 4}, std::vector<Element>(12, {2, 0}), false));
    boost::shared_ptr<DevPtr> a = DevPtr::build(x.a, true, currentDevice());
    boost::shared_ptr<DevPtr> out = gpuIsEqualElementwise(a, a);
    EXPECT_EQ(out->getDimensions()[0], 12u);
    EXPECT_EQ(out->getDimensions()[1], 1u);
    EXPECT_SAME_ELEMENTS(std::vector<Element>(12, {1, 0}), deviceElements(*out), false, "3x4");
}

TEST(Fills, GenericOnesOfEveryTypeZerosAndColon)
{
    for (const ClassTraits& cls : realClasses()) {
        for (bool complex : {false, true}) {
            if (complex && cls.id == qxLOGICAL_CLASS) {
                continue;
            }
            const Element value = {toClass(-3.5L, cls.id), complex ? toClass(1e30L, cls.id) : 0};
            HostArray scalar(hostArray(cls.id, {1, 1}, {value}, complex));
            for (uint64_t n : {0u, 1u, 193u}) {
                const uint64_t dims[3] = {n, 1, 1};
                boost::shared_ptr<DevPtr> out = gpuGenericOnes(3, dims, scalar.a);
                EXPECT_EQ(out->getClass(), cls.id);
                EXPECT_EQ(out->getComplexity(), complex ? qxCOMPLEX : qxREAL);
                EXPECT_SAME_ELEMENTS(std::vector<Element>(n, value), deviceElements(*out), complex,
                                     std::string(cls.name) + (complex ? " complex" : ""));
                boost::shared_ptr<DevPtr> zeros =
                    gpuZeros(3, dims, cls.id, complex ? qxCOMPLEX : qxREAL);
                EXPECT_SAME_ELEMENTS(std::vector<Element>(n, Element{}), deviceElements(*zeros),
                                     complex, std::string(cls.name) + " zeros");
            }
        }
    }
    const uint64_t empty[2] = {0, 5};
    boost::shared_ptr<DevPtr> none = gpuZeros(2, empty, qxDOUBLE_CLASS, qxREAL);
    EXPECT_EQ(none->getNumel(), 0u);
    EXPECT_EQ(none->ptr(), 0u);
}

TEST(Fills, IntColonRows)
{
    struct Case {
        double a, b, c;
        std::vector<Element> expected;
    };
    std::vector<Element> long193;
    for (int k = 0; k < 1000; ++k) {
        long193.push_back({-3 + k * 0.25L, 0});
    }
    const std::vector<Case> cases = {
        {1, 0.5, 2, {{1, 0}, {1.5, 0}, {2, 0}}},
        {5, 1, 4, {}},  // no elements: a 1x0 row, nothing launched
        {7, 1, 7, {{7, 0}}},
        {-3, 0.25, 246.75, long193},
    };
    for (const Case& c : cases) {
        boost::shared_ptr<DevPtr> row = gpuIntColon(c.a, c.b, c.c);
        EXPECT_EQ(row->getClass(), qxDOUBLE_CLASS);
        EXPECT_EQ(row->getNDims(), 2u);
        EXPECT_EQ(row->getDimensions()[0], 1u);
        EXPECT_EQ(row->getDimensions()[1], c.expected.size());
        EXPECT_SAME_ELEMENTS(c.expected, deviceElements(*row), false, "colon");
    }
    // A count beyond 64 bits is refused, not wrapped to an empty row.
    EXPECT_HOST_ERROR(gpuIntColon(0, 1e-300, 1), "zephyrix:gpu:InvalidElementCount",
                      "Value out of range for element count.");
}

TEST(Helpers, SameClassIsTheSameObjectOtherClassANewKey)
{
    boost::shared_ptr<DevPtr> s = upload(qxSINGLE_CLASS, {{1, 0}, {2, 0}}, false);
    EXPECT_EQ(gpuMustBe(s, qxSINGLE_CLASS), s);
    boost::shared_ptr<DevPtr> d = gpuMustBe(s, qxDOUBLE_CLASS);
    EXPECT_NE(d->getKey(), s->getKey());
    EXPECT_EQ(d->getNumel(), 2u);
    boost::shared_ptr<DevPtr> c = upload(qxSINGLE_CLASS, {{1, 2}}, true);
    EXPECT_EQ(gpuMustBeComplex(c), c);
    boost::shared_ptr<DevPtr> copy = gpuDeepCopy(c);
    EXPECT_NE(copy->getKey(), c->getKey());
    EXPECT_SAME_ELEMENTS(deviceElements(*c), deviceElements(*copy), true, "deep copy");
}

TEST(Helpers, MustBeComplexOfIntegersAndLogicals)
{
    HostArray x(hostArray(qxINT16_CLASS, {2, 3}, realElements({1, -2, 3, -4, 5, 32767}), false));
    boost::shared_ptr<DevPtr> c = gpuMustBeComplex(DevPtr::build(x.a, true, currentDevice()));
    EXPECT_EQ(c->getComplexity(), qxCOMPLEX);
    EXPECT_EQ(c->getDimensions()[1], 3u);
    EXPECT_SAME_ELEMENTS(realElements({1, -2, 3, -4, 5, 32767}), deviceElements(*c), true, "int16");
    boost::shared_ptr<DevPtr> l = gpuCreateLogicalScalar(true);
    EXPECT_SAME_ELEMENTS(realElements({1}), deviceElements(*l), false, "logical scalar");
    EXPECT_HOST_ERROR(gpuMustBeComplex(l), "zephyrix:gpu:BadDataType",
                      "Complex logical GPU arrays are not supported.");
}

TEST(Helpers, ShapeTests)
{
    struct Case {
        std::vector<uint64_t> dims;
        bool vector;
        bool squareEmpty;
        uint64_t firstNonSingleton;
    };
    const std::vector<Case> cases = {
        {{1, 1}, true, false, 1},  {{1, 7}, true, false, 2},   {{7, 1}, true, false, 1},
        {{1, 0}, true, false, 2},  {{0, 1}, true, false, 1},   {{0, 0}, false, true, 1},
        {{0, 3}, false, false, 1}, {{0, 0, 0}, false, false, 1}, {{1, 1, 2}, false, false, 3},
        {{1, 1, 5}, false, false, 3}, {{5, 1}, true, false, 1},
    };
    for (const Case& c : cases) {
        boost::shared_ptr<DevPtr> p =
            DevPtr::build(c.dims.size(), c.dims.data(), qxUINT8_CLASS, qxREAL, currentDevice());
        EXPECT_EQ(gpuIsVector(p), c.vector) << c.dims.size();
        EXPECT_EQ(gpuIsSquareEmptyMatrix(p), c.squareEmpty);
        EXPECT_EQ(gpuFirstNonSingletonDimension(p), c.firstNonSingleton);
    }
    boost::shared_ptr<DevPtr> m = gpuCreateSingleMatrix(2, 3);
    EXPECT_EQ(m->getClass(), qxSINGLE_CLASS);
    uint32_t word = 0;
    ASSERT_EQ(cuMemcpyDtoH(&word, m->ptr(), 4), CUDA_SUCCESS);
    EXPECT_EQ(word, 0xDEADBEEFu);
    EXPECT_EQ(gpuCreateDoubleMatrix(4, 0)->getNumel(), 0u);
}

TEST(Helpers, CountsBeyondIntAreRefusedBeforeTheKernelIsLookedUp)
{
    // Logical data has no "complex" kernel: a lookup would fail with NoKernel.
    EXPECT_HOST_ERROR(combineRealImag(0, false, 0, false, qxLOGICAL_CLASS, 2147483648ull, 0,
                                      currentDevice()),
                      "zephyrix:gpu:InvalidElementCount", "Value out of range for element count.");
    const gputest::RaisedError lookup = gputest::catchHostError(
        [] { combineRealImag(0, false, 0, false, qxLOGICAL_CLASS, 4, 0, currentDevice()); });
    EXPECT_EQ(lookup.id, "zephyrix:gpu:NoKernel");
}

TEST(Helpers, StatusCheckNamesTheOperationAndTheStatus)
{
    EXPECT_NO_THROW(checkKernelStatus(1000, "assigning values"));
    EXPECT_HOST_ERROR(checkKernelStatus(1020, "combining real and imaginary parts"),
                      "zephyrix:gpu:kernel:UnexpectedError",
                      "An unexpected error occurred during combining real and imaginary parts. The "
                      "error code was: A domain error occurred.  It is likely that a complex "
                      "result is being returned for real inputs.");
}
