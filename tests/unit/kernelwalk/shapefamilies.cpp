// The matrix-shape launchers: transposes, triangular parts, block copies, diagonals, the
// identity pattern and in-place scaling.
#include <gtest/gtest.h>

#include "dataops/copymatriximpl.h"
#include "dataops/diagimpl.h"
#include "dataops/eyeimpl.h"
#include "dataops/generictransposeimpl.h"
#include "dataops/inplacescaleimpl.h"
#include "dataops/triangularimpl.h"
#include "families.h"
#include "gpu/main/devmethods.h"
#include "walkarrays.h"

namespace kernelwalk {

using namespace Corvantis::GPU;
using namespace Corvantis::GPU::dataops;

namespace {

// Complex double and single.
std::vector<ElementType> complexFloatingTypes()
{
    return {complexTypes()[0], complexTypes()[1]};
}

Values transposed(const Values& m, bool conjugate)
{
    return generate(m.type, m.cols, m.rows, [&](uint64_t r, uint64_t c) {
        return conjugate ? std::conj(m.at(c, r)) : m.at(c, r);
    });
}

// Out of place on a 2 x 3 matrix, in place on a 3 x 3 one.
void walkTransposes(const std::vector<ElementType>& types, bool conjugate)
{
    for (const ElementType& t : types) {
        const std::string label = (conjugate ? "conjugate transpose of " : "transpose of ") + t.cname;
        attempt(label, [&] {
            const Values m = sample(t, 2, 3);
            boost::shared_ptr<DevPtr> dst = uninitialised(t, 2, 3);
            transposeImpl(upload(m), dst, conjugate);
            expectArray(dst, transposed(m, conjugate), label);
        });
        attempt("in-place " + label, [&] {
            const Values m = sample(t, 3, 3);
            boost::shared_ptr<DevPtr> a = upload(m);
            transposeImpl(a, a, conjugate);
            expectArray(a, transposed(m, conjugate), "in-place " + label);
        });
    }
}

// The element of m at (r, c) as the triangular mode keeps it for diagonal k.
cplx triangularPart(const Values& m, uint64_t r, uint64_t c, int k, TriangularMode mode)
{
    const int64_t offset = static_cast<int64_t>(c) - static_cast<int64_t>(r);
    switch (mode) {
    case TriangularUpper:
        return offset >= k ? m.at(r, c) : cplx(0);
    case TriangularLower:
        return offset <= k ? m.at(r, c) : cplx(0);
    case TriangularLowerUnitDiagonal:
        return offset < 0 ? m.at(r, c) : cplx(offset == 0 ? 1 : 0);
    }
    return cplx(-1);
}

void walkTriangular(const std::vector<ElementType>& types, TriangularMode mode, int k,
                    const std::string& what)
{
    for (const ElementType& t : types) {
        const std::string label = what + " of " + t.cname;
        attempt(label, [&] {
            const Values m = sample(t, 3, 4);
            boost::shared_ptr<DevPtr> dst = uninitialised(t, 3, 4);
            triangularImpl(upload(m), dst, k, mode);
            expectArray(dst,
                        generate(t, 3, 4,
                                 [&](uint64_t r, uint64_t c) {
                                     return triangularPart(m, r, c, k, mode);
                                 }),
                        label);
        });
    }
}

// A 3 x 2 block into a zero 4 x 2 matrix: the last row stays zero.
void walkCopyMatrix()
{
    for (const ElementType& t : floatingTypes()) {
        attempt("block copy of " + t.cname, [&] {
            const Values m = sample(t, 3, 2);
            const uint64_t dims[2] = {4, 2};
            boost::shared_ptr<DevPtr> dst = gpuZeros(2, dims, t.cls, t.complexity());
            copyMatrix(upload(m), 3, dst, 4, 3, 2);
            expectArray(dst,
                        generate(t, 4, 2,
                                 [&](uint64_t r, uint64_t c) {
                                     return r < 3 ? m.at(r, c) : cplx(0);
                                 }),
                        "block copy of " + t.cname);
        });
    }
}

void walkDiagonals()
{
    for (const ElementType& t : allTypes()) {
        attempt("vector to superdiagonal of " + t.cname, [&] {
            const Values v = sample(t, 3, 1);
            expectArray(diagVectorToMatrix(upload(v), 1),
                        generate(t, 4, 4,
                                 [&](uint64_t r, uint64_t c) {
                                     return c == r + 1 ? v.v[r] : cplx(0);
                                 }),
                        "vector to superdiagonal of " + t.cname);
        });
        attempt("subdiagonal of " + t.cname, [&] {
            const Values m = sample(t, 3, 3);
            expectArray(diagMatrixToVector(upload(m), -1),
                        generate(t, 2, 1, [&](uint64_t r, uint64_t) { return m.at(r + 1, r); }),
                        "subdiagonal of " + t.cname);
        });
    }
}

void walkEye()
{
    for (const ElementType& t : numericTypes()) {
        attempt("identity of " + t.cname, [&] {
            const uint64_t dims[2] = {3, 4};
            boost::shared_ptr<DevPtr> dst = gpuZeros(2, dims, t.cls, qxREAL);
            eyeImpl(dst);
            expectArray(dst,
                        generate(t, 3, 4, [](uint64_t r, uint64_t c) { return cplx(r == c ? 1 : 0); }),
                        "identity of " + t.cname);
        });
    }
}

// Factor 2, or false for logical data (the logical and clears every element).
void walkScale()
{
    for (const ElementType& t : allTypes()) {
        attempt("scaling of " + t.cname, [&] {
            const Values data = sample(t, 3, 1);
            const double factor = t.isLogical() ? 0.0 : 2.0;
            boost::shared_ptr<DevPtr> a = upload(data);
            inPlaceScaleImpl(a, upload(generate(realOf(t), 1, 1,
                                                [&](uint64_t, uint64_t) { return cplx(factor); })));
            expectArray(a, mapped(data, t, [&](cplx z) { return z * factor; }),
                        "scaling of " + t.cname);
        });
    }
}

}  // namespace

std::vector<Family> shapeFamilies()
{
    return {
        {"transpose", identifiers({"transpose16", "inplacetranspose16"}, allTypes()),
         [] { walkTransposes(allTypes(), false); }},
        {"ctranspose", identifiers({"ctranspose16", "inplacectranspose16"}, complexFloatingTypes()),
         [] { walkTransposes(complexFloatingTypes(), true); }},
        {"triu_tril", identifiers({"triu", "tril"}, allTypes()),
         [] {
             walkTriangular(allTypes(), TriangularUpper, 1, "upper part above the diagonal");
             walkTriangular(allTypes(), TriangularLower, -1, "lower part below the diagonal");
         }},
        {"triloneondiag", identifiers({"triloneondiag"}, floatingTypes()),
         [] { walkTriangular(floatingTypes(), TriangularLowerUnitDiagonal, 0, "unit lower part"); }},
        {"copymatrix", identifiers({"copymatrix"}, floatingTypes()), walkCopyMatrix},
        {"diagonals", identifiers({"diagvectomat", "diagmattovec"}, allTypes()), walkDiagonals},
        {"eye", identifiers({"eye"}, numericTypes()), walkEye},
        {"scale", identifiers({"scale"}, allTypes()), walkScale},
    };
}

}  // namespace kernelwalk
