// The gpu* helpers: parts and conjugates, casts, element-wise equality, constant and colon fills,
// and the complex combination with its split on the way back to the host.
#include <gtest/gtest.h>

#include "families.h"
#include "gpu/main/devmethods.h"
#include "qx.h"
#include "util/hostarray.h"
#include "walkarrays.h"

namespace kernelwalk {

using namespace Corvantis::GPU;

namespace {

// Every ordered pair of distinct types, the first named first.
std::vector<std::string> perDistinctPair(const std::string& kernel,
                                         const std::vector<ElementType>& types)
{
    std::vector<std::string> ids;
    for (const ElementType& t : types) {
        for (const ElementType& u : types) {
            if (t.cname != u.cname) {
                ids.push_back(identifier(kernel, t, u));
            }
        }
    }
    return ids;
}

void walkParts()
{
    for (const ElementType& t : complexTypes()) {
        attempt("real and imag of " + t.cname, [&] {
            const Values in = sample(t, 3, 1);
            boost::shared_ptr<DevPtr> a = upload(in);
            expectArray(gpuReal(a, false), mapped(in, realOf(t), [](cplx z) { return z.real(); }),
                        "real of " + t.cname);
            expectArray(gpuImag(a, false), mapped(in, realOf(t), [](cplx z) { return z.imag(); }),
                        "imag of " + t.cname);
        });
    }
}

void walkConj()
{
    for (const ElementType& t : complexTypes()) {
        attempt("conj of " + t.cname, [&] {
            const Values in = sample(t, 3, 1);
            // Unsigned imaginary parts saturate at 0.
            const Values expected = mapped(in, t, [&](cplx z) {
                return cplx(z.real(), t.isUnsigned() ? 0.0 : -z.imag());
            });
            expectArray(gpuConj(upload(in), false), expected, "conj of " + t.cname);
        });
    }
}

// Values every class holds; zero included so that a cast to logical shows both outcomes.
Values castSource(const ElementType& t)
{
    static const double re[] = {0, 1, 2, 100};
    static const double im[] = {3, 0, 5, 7};
    return generate(t, 4, 1, [&](uint64_t r, uint64_t) {
        if (t.isLogical()) {
            return cplx(r == 1 ? 0.0 : 1.0, 0.0);
        }
        return cplx(re[r], t.complex ? im[r] : 0.0);
    });
}

void walkCasts(const std::vector<ElementType>& types)
{
    for (const ElementType& source : types) {
        const Values in = castSource(source);
        boost::shared_ptr<DevPtr> a;
        attempt("upload of " + source.cname, [&] { a = upload(in); });
        if (!a) {
            continue;
        }
        for (const ElementType& target : types) {
            if (target.cname == source.cname) {
                continue;
            }
            const std::string label = "cast " + source.cname + " to " + target.cname;
            attempt(label, [&] {
                const Values expected = mapped(in, target, [&](cplx z) {
                    return target.isLogical() ? cplx(z != cplx(0) ? 1.0 : 0.0, 0.0) : z;
                });
                expectArray(gpuMustBe(a, target.cls), expected, label);
            });
        }
    }
}

// Element 2 differs in its real part; element 3 has imaginary part 1 in a complex operand, so it
// compares equal only when both operands are complex or both real.
Values comparisonOperand(const ElementType& t, bool second)
{
    return generate(t, 4, 1, [&](uint64_t r, uint64_t) {
        const double re = (r == 0 || (r == 2 && !second)) ? 1.0 : 0.0;
        return cplx(re, t.complex && r == 3 ? 1.0 : 0.0);
    });
}

void walkComparisons()
{
    const ElementType logical = realTypes().front();
    for (const ElementType& ta : allTypes()) {
        for (const ElementType& tb : allTypes()) {
            const std::string label = "equality of " + ta.cname + " and " + tb.cname;
            attempt(label, [&] {
                const bool lastEqual = ta.complex == tb.complex;
                const Values expected = generate(logical, 4, 1, [&](uint64_t r, uint64_t) {
                    return cplx(r == 2 || (r == 3 && !lastEqual) ? 0.0 : 1.0, 0.0);
                });
                expectArray(gpuIsEqualElementwise(upload(comparisonOperand(ta, false)),
                                                  upload(comparisonOperand(tb, true))),
                            expected, label);
            });
        }
    }
}

void walkGenericOnes()
{
    for (const ElementType& t : allTypes()) {
        attempt("constant array of " + t.cname, [&] {
            const cplx value(t.isLogical() ? 1.0 : 3.0, t.complex ? 2.0 : 0.0);
            HostArrayGuard scalar(qxCreateNumericMatrix_730(1, 1, t.cls, t.complexity()));
            qxhost::setFromDouble(scalar.get(), 0, value.real(), value.imag());
            const uint64_t dims[2] = {2, 3};
            expectArray(gpuGenericOnes(2, dims, scalar.get()), generate(t, 2, 3, [&](uint64_t, uint64_t) { return value; }),
                        "constant array of " + t.cname);
        });
    }
}

void walkIntColon()
{
    attempt("colon 0.5:0.25:1.5", [] {
        const ElementType doubleType = numericTypes().front();
        expectArray(gpuIntColon(0.5, 0.25, 1.5),
                    generate(doubleType, 1, 5, [](uint64_t, uint64_t c) { return cplx(0.5 + 0.25 * c); }),
                    "colon 0.5:0.25:1.5");
    });
}

// A complex array made on the device from two real parts, read back through the split.
void walkComplexTransfers()
{
    for (const ElementType& t : numericTypes()) {
        attempt("complex of " + t.cname, [&] {
            const Values re = sample(t, 2, 2);
            const Values im = generate(t, 2, 2, [](uint64_t r, uint64_t c) {
                return cplx(static_cast<double>(10 + r + 2 * c));
            });
            const Values expected = generate(complexOf(t), 2, 2, [&](uint64_t r, uint64_t c) {
                return cplx(re.at(r, c).real(), im.at(r, c).real());
            });
            expectArray(gpuComplex(upload(re), false, upload(im), false), expected,
                        "complex of " + t.cname);
        });
    }
}

}  // namespace

std::vector<Family> elementwiseFamilies()
{
    std::vector<std::string> comparisons;
    for (const ElementType& a : allTypes()) {
        for (const ElementType& b : allTypes()) {
            comparisons.push_back(identifier("elementwisecomparison", a, b));
        }
    }
    return {
        {"real_imag", identifiers({"real", "imag"}, numericTypes()), walkParts},
        {"conj", identifiers({"conj"}, complexTypes()), walkConj},
        {"castreal", perDistinctPair("castreal", realTypes()), [] { walkCasts(realTypes()); }},
        {"castcplx", perDistinctPair("castcplx", complexTypes()),
         [] { walkCasts(complexTypes()); }},
        {"elementwisecomparison", comparisons, walkComparisons},
        {"genericones", identifiers({"genericones"}, allTypes()), walkGenericOnes},
        {"intcolon", {"intcolon,double"}, walkIntColon},
        {"complex_decomplex", identifiers({"complex", "decomplex"}, numericTypes()),
         walkComplexTransfers},
    };
}

}  // namespace kernelwalk
