// Converting host arrays between classes and to complex.
#include <cmath>
#include <cstring>

#include "array_body.h"
#include "elements.h"

using namespace qxhost;

namespace {

bool isValueClass(qxClassID c) { return isNumericClass(c) || c == qxLOGICAL_CLASS || c == qxCHAR_CLASS; }

// Dense conversion by the host's rules; null when not possible.
qxArray* convertDense(const qxArray* a, qxClassID target) {
    qxClassID from = static_cast<qxClassID>(a->classID);
    if (!isValueClass(from) || !isValueClass(target)) return nullptr;
    bool complex = a->pi != nullptr;
    if (complex && !isNumericClass(target)) return nullptr;
    if (target == qxLOGICAL_CLASS && from != qxLOGICAL_CLASS)
        for (size_t i = 0; i < a->numel; ++i)
            if (std::isnan(readElement(from, a->pr, i))) return nullptr;
    qxArray* out = qxCreateNumericArray_730(a->ndims, a->dims, target, complex ? qxCOMPLEX : qxREAL);
    for (size_t i = 0; i < a->numel; ++i) {
        writeElement(target, out->pr, i, readElement(from, a->pr, i));
        if (complex) writeElement(target, out->pi, i, readElement(from, a->pi, i));
    }
    return out;
}

// Sparse arrays keep their structure; double and logical convert into each other.
qxArray* convertSparse(const qxArray* a, qxClassID target) {
    qxClassID from = static_cast<qxClassID>(a->classID);
    if (target == from) return qxCreateDeepCopy(a);
    if (!((from == qxDOUBLE_CLASS && target == qxLOGICAL_CLASS) || (from == qxLOGICAL_CLASS && target == qxDOUBLE_CLASS)))
        return nullptr;
    if (a->pi) return nullptr;
    const ArrayBody* b = a->body;
    size_t cols = a->dims[1];
    size_t nnz = b->jc[cols];
    for (size_t k = 0; target == qxLOGICAL_CLASS && k < nnz; ++k)
        if (std::isnan(readElement(from, b->pr, k))) return nullptr;
    qxArray* out = target == qxLOGICAL_CLASS ? qxCreateSparseLogicalMatrix_730(a->dims[0], cols, b->slots)
                                              : qxCreateSparse_730(a->dims[0], cols, b->slots, qxREAL);
    std::memcpy(out->body->jc, b->jc, (cols + 1) * sizeof(size_t));
    std::memcpy(out->body->ir, b->ir, b->slots * sizeof(size_t));
    for (size_t k = 0; k < nnz; ++k) writeElement(target, out->pr, k, readElement(from, b->pr, k));
    return out;
}

}  // namespace

extern "C" {

qxArray* qxCreateConvertedCopy(const qxArray* a, qxClassID cls) {
    if (!a) return nullptr;
    try {
        switch (a->body->kind) {
        case BodyKind::Dense: return convertDense(a, cls);
        case BodyKind::Sparse: return convertSparse(a, cls);
        default: return static_cast<qxClassID>(a->classID) == cls ? qxCreateDeepCopy(a) : nullptr;
        }
    } catch (const HostError&) {
        return nullptr;
    }
}

qxArray* qxMustBe(const qxArray* a, qxClassID cls) {
    if (!a) raiseError("Quivex:conversion:notPossible", "A value is required.");
    if (static_cast<qxClassID>(a->classID) == cls) return const_cast<qxArray*>(a);
    qxArray* out = qxCreateConvertedCopy(a, cls);
    if (!out)
        raiseError("Quivex:conversion:notPossible",
                   formatMessage("Conversion to %s from %s is not possible.", qxArrayClassIDName(cls), qxGetClassName(a)));
    return out;
}

qxArray* qxMustBeComplex(int n, const qxArray* const* arrays) {
    if (!arrays || (n != 1 && n != 2)) return nullptr;
    auto usable = [](const qxArray* x) {
        return x && x->body->kind == BodyKind::Dense && (x->flags & qxFLAG_NUMERIC);
    };
    const qxArray* re = arrays[0];
    if (!usable(re)) return nullptr;
    qxClassID cls = static_cast<qxClassID>(re->classID);
    size_t bytes = re->numel * re->elementSize;
    try {
        if (n == 1) {
            if (re->pi) return qxCreateDeepCopy(re);
            qxArray* out = qxCreateNumericArray_730(re->ndims, re->dims, cls, qxCOMPLEX);
            std::memcpy(out->pr, re->pr, bytes);
            return out;
        }
        const qxArray* im = arrays[1];
        if (!usable(im) || re->pi || im->pi || im->classID != re->classID || im->ndims != re->ndims ||
            std::memcmp(im->dims, re->dims, re->ndims * sizeof(size_t)) != 0)
            return nullptr;
        qxArray* out = qxCreateNumericArray_730(re->ndims, re->dims, cls, qxCOMPLEX);
        std::memcpy(out->pr, re->pr, bytes);
        std::memcpy(out->pi, im->pr, bytes);
        return out;
    } catch (const HostError&) {
        return nullptr;
    }
}

}  // extern "C"
