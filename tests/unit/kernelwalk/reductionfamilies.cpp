// The element tests and the reductions: ANY, ALL, SUM (native and in double) and PROD along
// the first dimension (the segmented kernels) and along the second (the strided kernels).
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "dataops/reductions.h"
#include "families.h"
#include "walkarrays.h"

namespace kernelwalk {

using namespace Corvantis::GPU;
using namespace Corvantis::GPU::dataops;

namespace {

const ElementType& logicalType()
{
    return realTypes().front();
}

ElementType doubleOf(const ElementType& t)
{
    return t.complex ? complexTypes().front() : numericTypes().front();
}

bool isNan(cplx z)
{
    return std::isnan(z.real()) || std::isnan(z.imag());
}

// A NaN last for the floating types, so that the two element tests differ.
void walkNotZero()
{
    for (const ElementType& t : allTypes()) {
        const Values in = generate(t, 4, 1, [&](uint64_t r, uint64_t) {
            if (r == 3 && t.isFloating()) {
                return cplx(std::numeric_limits<double>::quiet_NaN(), 0.0);
            }
            const double re[] = {0, 1, 0, t.isLogical() ? 1.0 : 2.0};
            return cplx(re[r], t.complex && r == 2 ? 3.0 : 0.0);
        });
        const auto test = [&](int mode, const std::string& label,
                              const std::function<bool(cplx)>& keep) {
            attempt(label, [&] {
                expectArray(notZeroCheck(upload(in), mode),
                            mapped(in, logicalType(), [&](cplx z) { return cplx(keep(z) ? 1 : 0); }),
                            label);
            });
        };
        test(0, "not zero in " + t.cname, [](cplx z) { return z != cplx(0); });
        test(1, "neither zero nor NaN in " + t.cname,
             [](cplx z) { return z != cplx(0) && !isNan(z); });
    }
}

// The 3 x 2 input reduced along dimension 1 (to 1 x 2) and along dimension 2 (to 3 x 1), each
// output element combine(the elements reduced into it).
using Reduce = std::function<boost::shared_ptr<DevPtr>(boost::shared_ptr<DevPtr>, uint64_t)>;
using Combine = std::function<cplx(const std::vector<cplx>&)>;

void walkReduction(const std::vector<ElementType>& types, const std::string& what,
                   const std::function<Values(const ElementType&)>& input, const Reduce& reduce,
                   const std::function<ElementType(const ElementType&)>& outType,
                   const Combine& combine)
{
    for (const ElementType& t : types) {
        const Values in = input(t);
        const Values alongColumns = generate(outType(t), 1, in.cols, [&](uint64_t, uint64_t c) {
            std::vector<cplx> column;
            for (uint64_t r = 0; r < in.rows; ++r) {
                column.push_back(in.at(r, c));
            }
            return combine(column);
        });
        const Values alongRows = generate(outType(t), in.rows, 1, [&](uint64_t r, uint64_t) {
            std::vector<cplx> row;
            for (uint64_t c = 0; c < in.cols; ++c) {
                row.push_back(in.at(r, c));
            }
            return combine(row);
        });
        const std::string label = what + " of " + t.cname;
        attempt(label + " along dimension 1",
                [&] { expectArray(reduce(upload(in), 1), alongColumns, label + " along dimension 1"); });
        attempt(label + " along dimension 2",
                [&] { expectArray(reduce(upload(in), 2), alongRows, label + " along dimension 2"); });
    }
}

// Columns all true and mixed; rows mixed and all true; a complex element non-zero only in its
// imaginary part.
Values logicalPattern(const ElementType& t)
{
    return generate(t, 3, 2, [&](uint64_t r, uint64_t c) {
        if (t.complex && r == 2 && c == 1) {
            return cplx(0.0, 2.0);
        }
        return cplx(c == 0 || r == 1 ? 1.0 : 0.0, 0.0);
    });
}

cplx anyOf(const std::vector<cplx>& values)
{
    bool any = false;
    for (cplx z : values) {
        any = any || z != cplx(0);
    }
    return any ? 1 : 0;
}

cplx allOf(const std::vector<cplx>& values)
{
    bool all = true;
    for (cplx z : values) {
        all = all && z != cplx(0);
    }
    return all ? 1 : 0;
}

cplx sumOf(const std::vector<cplx>& values)
{
    cplx sum = 0;
    for (cplx z : values) {
        sum += z;
    }
    return sum;
}

cplx prodOf(const std::vector<cplx>& values)
{
    cplx prod = 1;
    for (cplx z : values) {
        prod *= z;
    }
    return prod;
}

Values sample32(const ElementType& t)
{
    return sample(t, 3, 2);
}

ElementType sameType(const ElementType& t)
{
    return t;
}

void walkAnyAll()
{
    const auto toLogical = [](const ElementType&) { return logicalType(); };
    walkReduction(allTypes(), "any", logicalPattern, reductionAny, toLogical, anyOf);
    walkReduction(allTypes(), "all", logicalPattern, reductionAll, toLogical, allOf);
}

Reduce summing(AccumulationType accumulation)
{
    return [=](boost::shared_ptr<DevPtr> in, uint64_t dim) {
        return reductionSum(in, dim, accumulation);
    };
}

Reduce multiplying(AccumulationType accumulation)
{
    return [=](boost::shared_ptr<DevPtr> in, uint64_t dim) {
        return reductionProd(in, dim, accumulation);
    };
}

// A native sum of logical data is true when any element is.
void walkNativeSums()
{
    std::vector<ElementType> logical;
    std::vector<ElementType> numeric;
    for (const ElementType& t : nativeSumTypes()) {
        (t.isLogical() ? logical : numeric).push_back(t);
    }
    walkReduction(logical, "native sum", sample32, summing(ACCUMULATE_NATIVE), sameType, anyOf);
    walkReduction(numeric, "native sum", sample32, summing(ACCUMULATE_NATIVE), sameType, sumOf);
}

void walkDoubleSums()
{
    walkReduction(allTypes(), "sum in double", sample32, summing(ACCUMULATE_DOUBLE), doubleOf,
                  sumOf);
}

void walkProducts()
{
    walkReduction(floatingTypes(), "native product", sample32, multiplying(ACCUMULATE_NATIVE),
                  sameType, prodOf);
    walkReduction(floatingTypes(), "product in double", sample32,
                  multiplying(ACCUMULATE_DOUBLE), doubleOf, prodOf);
}

}  // namespace

std::vector<Family> reductionFamilies()
{
    return {
        {"notzero", identifiers({"isnotzero", "isneitherzeronornan"}, allTypes()), walkNotZero},
        {"any_all",
         identifiers({"anysegmented256", "anystrided", "allsegmented256", "allstrided"},
                     allTypes()),
         walkAnyAll},
        {"sum_native",
         identifiers({"sumnativesegmented256", "sumnativestrided"}, nativeSumTypes()),
         walkNativeSums},
        {"sum_double", identifiers({"sumdoublesegmented256", "sumdoublestrided"}, allTypes()),
         walkDoubleSums},
        {"prod",
         identifiers({"prodnativesegmented256", "prodnativestrided", "proddoublesegmented256",
                      "proddoublestrided"},
                     floatingTypes()),
         walkProducts},
    };
}

}  // namespace kernelwalk
