#include "indexing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qcos.h"

namespace qxsh {

namespace {

const char* kBadSubscript = "Array indices must be positive integers or logical values.";
const long double kLargestIndex = 9007199254740992.0L;  // 2^53

bool isStruct(const qxArray* a) { return classOf(a) == qxSTRUCT_CLASS; }
bool isCell(const qxArray* a) { return classOf(a) == qxCELL_CLASS; }

std::vector<std::string> fieldNames(const qxArray* s) {
    std::vector<std::string> out;
    int n = qxGetNumberOfFields(s);
    for (int i = 0; i < n; ++i) out.emplace_back(qxGetFieldNameByNumber(s, i));
    return out;
}

// 0-based positions a subscript selects within extent (extent only matters for ':' and masks).
std::vector<size_t> positions(const Subscript& s, size_t extent) {
    std::vector<size_t> out;
    if (s.colon) {
        out.resize(extent);
        for (size_t i = 0; i < extent; ++i) out[i] = i;
        return out;
    }
    Value v = toFull(s.v);
    const qxArray* a = v.get();
    size_t n = numelOf(a);
    if (classOf(a) == qxLOGICAL_CLASS) {
        const uint8_t* p = static_cast<const uint8_t*>(a->pr);
        for (size_t i = 0; i < n; ++i)
            if (p[i]) out.push_back(i);
        return out;
    }
    if (!isArithClass(classOf(a))) raise("Quivex:badsubscript", "%s", kBadSubscript);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        long double x = realAt(a, i);
        if (!(x >= 1) || x != std::floor(x) || imagAt(a, i) != 0) raise("Quivex:badsubscript", "%s", kBadSubscript);
        // beyond any array (Inf too): still out of range for a read, too large to grow to
        if (x > kLargestIndex) x = kLargestIndex;
        out.push_back(static_cast<size_t>(x) - 1);
    }
    return out;
}

bool isRow(const Dims& d) { return d.size() == 2 && d[0] == 1; }
bool isColumn(const Dims& d) { return d.size() == 2 && d[1] == 1; }
bool isVectorShape(const Dims& d) { return isRow(d) || isColumn(d); }

// Dimensions seen by n subscripts: the last one spans the remaining dimensions.
Dims viewDims(const Dims& d, size_t n) {
    Dims v(n, 1);
    for (size_t k = 0; k < d.size(); ++k) {
        if (k < n) v[k] = d[k];
        else v[n - 1] *= d[k];
    }
    return v;
}

// Shape of x(idx) with one subscript.
Dims linearResultDims(const Dims& xd, const Subscript& s, size_t count) {
    if (s.colon) return {count, 1};
    Dims id = dimsOf(s.v.get());
    bool mask = classOf(s.v.get()) == qxLOGICAL_CLASS;
    if (mask) return isRow(xd) ? Dims{1, count} : Dims{count, 1};
    if (!isVectorShape(id)) return id;
    if (isRow(xd)) return {1, count};
    if (isColumn(xd)) return {count, 1};
    return id;
}

// The class and kind of x(...) = v; x is converted when needed.
Value conformTarget(Value x, const Value& v) {
    qxClassID tc = classOf(x.get()), vc = classOf(v.get());
    bool emptyDouble = tc == qxDOUBLE_CLASS && numelOf(x.get()) == 0;
    if (emptyDouble && vc != tc) return makeLike(v.get(), dimsOf(x.get()), false);
    if (tc == vc) return x;
    if (isArithClass(tc) && isArithClass(vc)) {
        qxClassID rc;
        if (isIntegerClass(tc)) rc = tc;
        else if (isIntegerClass(vc)) rc = vc;
        else if (tc == qxSINGLE_CLASS || vc == qxSINGLE_CLASS) rc = qxSINGLE_CLASS;
        else rc = qxDOUBLE_CLASS;
        if (rc == tc) return x;
        qxArray* c = qxCreateConvertedCopy(x.get(), rc);
        if (!c) raise("Quivex:conversion:notPossible", "Conversion to %s from %s is not possible.", qxArrayClassIDName(rc), className(x.get()).c_str());
        return own(c);
    }
    raise("Quivex:invalidConversion", "Conversion to %s from %s is not possible.", className(x.get()).c_str(), className(v.get()).c_str());
}

// v in the class of target x (x already conformed).
Value conformValue(const qxArray* x, const Value& v) {
    if (classOf(x) == classOf(v.get())) return toFull(v);
    qxArray* c = qxCreateConvertedCopy(toFull(v).get(), classOf(x));
    if (!c) raise("Quivex:invalidConversion", "Conversion to %s from %s is not possible.", className(x).c_str(), className(v.get()).c_str());
    return own(c);
}

// A copy of x with dims grown to nd (old elements kept at their subscripts).
Value grow(const Value& x, const Dims& nd, bool moveCells) {
    Dims od = dimsOf(x.get());
    Value r = makeLike(x.get(), nd, isComplexValue(x.get()));
    size_t n = numelOf(x.get());
    // Plain data whose elements keep their linear positions is copied in one piece.
    qxClassID c = classOf(x.get());
    bool samePositions = od.size() == 2 && nd.size() == 2 && (od[0] == nd[0] || od[1] == 1);
    if (samePositions && isArithClass(c) && n) {
        size_t bytes = n * qxGetElementSize(x.get());
        std::memcpy(r->pr, x->pr, bytes);
        if (x->pi) std::memcpy(r->pi, x->pi, bytes);
        return r;
    }
    // The elements of a cell that nothing else holds move instead of being copied.
    moveCells = moveCells && classOf(x.get()) == qxCELL_CLASS;
    std::vector<size_t> sub(od.size(), 0);
    for (size_t i = 0; i < n; ++i) {
        size_t di = 0, stride = 1;
        for (size_t k = 0; k < nd.size(); ++k) {
            size_t s = k < od.size() ? sub[k] : 0;
            di += s * stride;
            stride *= nd[k];
        }
        if (moveCells) {
            qxArray** from = static_cast<qxArray**>(x->pr);
            static_cast<qxArray**>(r->pr)[di] = from[i];
            from[i] = nullptr;
        } else {
            copyElement(r.get(), di, x.get(), i);
        }
        for (size_t k = 0; k < od.size(); ++k) {
            if (++sub[k] < od[k]) break;
            sub[k] = 0;
        }
    }
    return r;
}

// Linear indices of every combination of per-dimension positions ps in an array of dims v,
// the first dimension varying fastest.
std::vector<size_t> linearIndices(const std::vector<std::vector<size_t>>& ps, const Dims& v) {
    size_t total = 1;
    for (auto& p : ps) total *= p.size();
    std::vector<size_t> out;
    out.reserve(total);
    std::vector<size_t> sub(ps.size(), 0);
    for (size_t i = 0; i < total; ++i) {
        size_t li = 0, stride = 1;
        for (size_t k = 0; k < ps.size(); ++k) {
            li += ps[k][sub[k]] * stride;
            stride *= v[k];
        }
        out.push_back(li);
        for (size_t k = 0; k < ps.size(); ++k) {
            if (++sub[k] < ps[k].size()) break;
            sub[k] = 0;
        }
    }
    return out;
}

// How many elements subs select (positions beyond the end included).
size_t selectionCount(const qxArray* x, const Subscripts& subs) {
    Dims d = dimsOf(x);
    if (subs.size() == 1) return positions(subs[0], numelOf(d)).size();
    Dims v = viewDims(d, subs.size());
    size_t total = 1;
    for (size_t k = 0; k < subs.size(); ++k) total *= positions(subs[k], v[k]).size();
    return total;
}

// Linear destination indices of subs into x, growing x as needed. count is the number of values
// to store: 1 or the number of indices, checked before x changes.
std::vector<size_t> targetIndices(Value& x, const Subscripts& subs, size_t count, bool exclusive) {
    auto checkCount = [count](size_t n) {
        if (count != 1 && count != n)
            raise("Quivex:subsassignnumelmismatch",
                  "Unable to perform assignment because the left and right sides have a different number of elements.");
    };
    Dims d = dimsOf(x.get());
    if (subs.size() == 1) {
        std::vector<size_t> p = positions(subs[0], numelOf(d));
        checkCount(p.size());
        size_t need = 0;
        for (size_t q : p) need = std::max(need, q + 1);
        if (need > numelOf(d)) {
            Dims nd;
            if (numelOf(d) == 0 && d.size() == 2 && d[0] == 0 && d[1] == 0) nd = {1, need};
            else if (isRow(d)) nd = {1, need};
            else if (isColumn(d)) nd = {need, 1};
            else if (numelOf(d) == 0 && d.size() == 2 && d[0] == 1) nd = {1, need};
            else raise("Quivex:indexOutOfBounds", "Attempt to grow array along ambiguous dimension.");
            x = grow(x, nd, exclusive);
        }
        return p;
    }
    Dims v = viewDims(d, subs.size());
    std::vector<std::vector<size_t>> ps(subs.size());
    Dims nd = v;
    for (size_t k = 0; k < subs.size(); ++k) {
        ps[k] = positions(subs[k], v[k]);
        for (size_t q : ps[k]) nd[k] = std::max(nd[k], q + 1);
    }
    size_t total = 1;
    for (auto& p : ps) total *= p.size();
    checkCount(total);
    if (nd != v) {
        if (subs.size() < d.size()) raise("Quivex:indexOutOfBounds", "Attempt to grow array along ambiguous dimension.");
        x = grow(x, nd, exclusive);
        v = nd;
    }
    return linearIndices(ps, v);
}

// Source indices and result dims of x(subs); raises for out-of-range subscripts.
std::vector<size_t> sourceIndices(const qxArray* x, const Subscripts& subs, Dims& resultDims) {
    Dims d = dimsOf(x);
    if (subs.empty()) {
        resultDims = d;
        std::vector<size_t> all(numelOf(d));
        for (size_t i = 0; i < all.size(); ++i) all[i] = i;
        return all;
    }
    if (subs.size() == 1) {
        size_t n = numelOf(d);
        std::vector<size_t> p = positions(subs[0], n);
        for (size_t q : p)
            if (q >= n) raise("Quivex:badsubscript", "Index exceeds the number of array elements (%zu).", n);
        resultDims = linearResultDims(d, subs[0], p.size());
        return p;
    }
    Dims v = viewDims(d, subs.size());
    std::vector<std::vector<size_t>> ps(subs.size());
    resultDims.assign(subs.size(), 0);
    size_t total = 1;
    for (size_t k = 0; k < subs.size(); ++k) {
        ps[k] = positions(subs[k], v[k]);
        for (size_t q : ps[k])
            if (q >= v[k])
                raise("Quivex:badsubscript", "Index in position %zu exceeds array bounds (must not exceed %zu).", k + 1, v[k]);
        resultDims[k] = ps[k].size();
        total *= ps[k].size();
    }
    return linearIndices(ps, v);
}

}  // namespace

size_t endValue(const qxArray* x, size_t k, size_t n) {
    Dims d = dimsOf(x);
    if (n == 1) return numelOf(d);
    return viewDims(d, n)[k];
}

Value makeLike(const qxArray* x, const Dims& d, bool complex) {
    Dims n = normDims(d);
    qxClassID c = classOf(x);
    if (c == qxCELL_CLASS) return makeCell(n);
    if (c == qxSTRUCT_CLASS) {
        std::vector<std::string> names = fieldNames(x);
        std::vector<const char*> ptrs;
        for (auto& s : names) ptrs.push_back(s.c_str());
        return own(qxCreateStructArray_730(n.size(), n.data(), static_cast<int>(ptrs.size()), ptrs.data()));
    }
    if (isObject(x)) return own(qxhost::createObjectArray(n.size(), n.data(), c));
    if (qxIsSparse(x)) return makeNumeric(n, c == qxLOGICAL_CLASS ? qxLOGICAL_CLASS : qxDOUBLE_CLASS, complex);
    return makeNumeric(n, c, complex && isNumericClass(c));
}

void copyElement(qxArray* dst, size_t di, const qxArray* src, size_t si) {
    qxClassID c = classOf(dst);
    if (c == qxCELL_CLASS) {
        const qxArray* e = qxGetCell_730(src, si);
        qxSetCell_730(dst, di, e ? qxCreateDeepCopy(e) : nullptr);
        return;
    }
    if (c == qxSTRUCT_CLASS) {
        int nf = qxGetNumberOfFields(dst);
        for (int f = 0; f < nf; ++f) {
            const char* name = qxGetFieldNameByNumber(dst, f);
            const qxArray* e = qxGetField_730(src, si, name);
            qxSetField_730(dst, di, name, e ? qxCreateDeepCopy(e) : nullptr);
        }
        return;
    }
    if (isObject(dst)) {
        qxhost::setObjectElement(dst, di, qxhost::getObjectElement(src, si));
        return;
    }
    size_t es = qxGetElementSize(dst);
    std::memcpy(static_cast<char*>(dst->pr) + di * es, static_cast<const char*>(src->pr) + si * es, es);
    if (dst->pi) {
        if (src->pi) std::memcpy(static_cast<char*>(dst->pi) + di * es, static_cast<const char*>(src->pi) + si * es, es);
        else std::memset(static_cast<char*>(dst->pi) + di * es, 0, es);
    }
}

Value indexArray(const Value& xv, const Subscripts& subs) {
    Value x = toFull(xv);
    Dims rd;
    std::vector<size_t> src = sourceIndices(x.get(), subs, rd);
    Value r = makeLike(x.get(), rd, isComplexValue(x.get()));
    for (size_t i = 0; i < src.size(); ++i) copyElement(r.get(), i, x.get(), src[i]);
    return isComplexValue(r.get()) ? dropZeroImag(r) : r;
}

Value assignIndex(Value x, const Subscripts& subs, const Value& vIn, bool exclusive) {
    Value v = vIn;
    if (!x) x = makeLike(v.get(), {0, 0}, false);
    x = toFull(x);
    exclusive = exclusive && !qxhost::isDataShared(x.get());
    if (classOf(x.get()) == qxCELL_CLASS && classOf(v.get()) != qxCELL_CLASS)
        raise("Quivex:conversionToCellFailed", "Conversion to cell from %s is not possible.", className(v.get()).c_str());
    if (isStruct(x.get()) && isStruct(v.get()) && fieldNames(x.get()) != fieldNames(v.get())) {
        if (numelOf(x.get()) != 0)
            raise("Quivex:heterogeneousStrucAssignment", "Subscripted assignment between dissimilar structures.");
        x = makeLike(v.get(), dimsOf(x.get()), false);
    }
    if (isObject(x.get()) || isObject(v.get())) {
        if (numelOf(x.get()) == 0 && classOf(x.get()) != classOf(v.get())) x = makeLike(v.get(), dimsOf(x.get()), false);
        else if (classOf(x.get()) != classOf(v.get()))
            raise("Quivex:invalidConversion", "Conversion to %s from %s is not possible.", className(x.get()).c_str(), className(v.get()).c_str());
    } else if (!(isStruct(x.get()) && isStruct(v.get())) && !(isCell(x.get()) && isCell(v.get()))) {
        x = conformTarget(x, v);
        v = conformValue(x.get(), v);
    }
    if (isComplexValue(v.get()) && !x->pi) {
        qxArray* arr[] = {x.get()};
        x = own(qxMustBeComplex(1, arr));
    }
    size_t nv = numelOf(v.get());
    Value before = x;
    std::vector<size_t> dst = targetIndices(x, subs, nv, exclusive);
    if (x == before && !exclusive) x = own(qxCreateDeepCopy(x.get()));
    for (size_t i = 0; i < dst.size(); ++i) copyElement(x.get(), dst[i], v.get(), nv == 1 ? 0 : i);
    return x;
}

Value deleteElements(Value xv, const Subscripts& subs) {
    Value x = toFull(xv);
    Dims d = dimsOf(x.get());
    if (subs.size() == 1) {
        size_t n = numelOf(d);
        std::vector<size_t> p = positions(subs[0], n);
        std::vector<bool> gone(n, false);
        for (size_t q : p) {
            if (q >= n) raise("Quivex:badsubscript", "Index exceeds the number of array elements (%zu).", n);
            gone[q] = true;
        }
        size_t keep = n - std::count(gone.begin(), gone.end(), true);
        Dims rd = isColumn(d) ? Dims{keep, 1} : Dims{1, keep};
        if (subs[0].colon) rd = {0, 0};
        Value r = makeLike(x.get(), rd, isComplexValue(x.get()));
        size_t j = 0;
        for (size_t i = 0; i < n; ++i)
            if (!gone[i]) copyElement(r.get(), j++, x.get(), i);
        return r;
    }
    // Exactly one subscript that is not ':' removes slices along its dimension.
    Dims v = viewDims(d, subs.size());
    size_t dim = subs.size();
    for (size_t k = 0; k < subs.size(); ++k) {
        bool full = subs[k].colon;
        if (!full) {
            std::vector<size_t> p = positions(subs[k], v[k]);
            std::vector<bool> hit(v[k], false);
            for (size_t q : p)
                if (q < v[k]) hit[q] = true;
            full = std::count(hit.begin(), hit.end(), true) == static_cast<long>(v[k]);
        }
        if (!full) {
            if (dim != subs.size())
                raise("Quivex:nullAssignment", "A null assignment can have only one non-colon index.");
            dim = k;
        }
    }
    if (dim == subs.size()) return makeLike(x.get(), {0, 0}, false);
    std::vector<size_t> p = positions(subs[dim], v[dim]);
    std::vector<bool> gone(v[dim], false);
    for (size_t q : p) {
        if (q >= v[dim]) raise("Quivex:badsubscript", "Index exceeds the number of array elements (%zu).", v[dim]);
        gone[q] = true;
    }
    Dims rd = v;
    rd[dim] = v[dim] - std::count(gone.begin(), gone.end(), true);
    Value r = makeLike(x.get(), rd, isComplexValue(x.get()));
    std::vector<size_t> sub(v.size(), 0);
    size_t n = numelOf(v), j = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!gone[sub[dim]]) copyElement(r.get(), j++, x.get(), i);
        for (size_t k = 0; k < v.size(); ++k) {
            if (++sub[k] < v[k]) break;
            sub[k] = 0;
        }
    }
    return r;
}

std::vector<Value> cellElements(const Value& c, const Subscripts& subs) {
    if (!isCell(c.get()))
        raise("Quivex:cellRefFromNonCell", "Brace indexing is not supported for variables of this type.");
    Dims rd;
    std::vector<size_t> src = sourceIndices(c.get(), subs, rd);
    std::vector<Value> out;
    for (size_t i : src) out.push_back(borrowCopy(qxGetCell_730(c.get(), i)));
    return out;
}

Value assignCell(Value c, const Subscripts& subs, const Value& v, bool exclusive) {
    if (!c || (numelOf(c.get()) == 0 && !isCell(c.get()))) c = makeCell({0, 0});
    if (!isCell(c.get())) raise("Quivex:cellAssToNonCell", "Brace indexing assignment is not supported for variables of this type.");
    exclusive = exclusive && !qxhost::isDataShared(c.get());
    Value before = c;
    if (selectionCount(c.get(), subs) != 1)
        raise("Quivex:cellAssignment", "Brace assignment needs exactly one element on the left side.");
    std::vector<size_t> dst = targetIndices(c, subs, 1, exclusive);
    if (dst.size() != 1) raise("Quivex:cellAssignment", "Brace assignment needs exactly one element on the left side.");
    if (c == before && !exclusive) c = own(qxCreateDeepCopy(c.get()));
    qxSetCell_730(c.get(), dst[0], qxCreateDeepCopy(v.get()));
    return c;
}

Value getField(const Value& s, const std::string& name) {
    if (!isStruct(s.get()))
        raise("Quivex:structRefFromNonStruct", "Dot indexing is not supported for variables of this type.");
    if (qxGetFieldNumber(s.get(), name.c_str()) < 0)
        raise("Quivex:nonExistentField", "Reference to non-existent field '%s'.", name.c_str());
    if (numelOf(s.get()) != 1)
        raise("Quivex:structFieldOfArray", "Field access needs exactly one struct element (the array has %zu).", numelOf(s.get()));
    return borrowCopy(qxGetField_730(s.get(), 0, name.c_str()));
}

Value setField(Value s, const std::string& name, const Value& v, bool exclusive) {
    if (!s || (numelOf(s.get()) == 0 && !isStruct(s.get()))) s = own(qxCreateStructMatrix_730(1, 1, 0, nullptr));
    if (!isStruct(s.get())) raise("Quivex:fieldAssignToNonStruct", "Field assignment to a non-structure array object.");
    if (numelOf(s.get()) != 1) raise("Quivex:structFieldOfArray", "Field assignment needs exactly one struct element.");
    if (!exclusive || qxhost::isDataShared(s.get())) s = own(qxCreateDeepCopy(s.get()));
    if (qxGetFieldNumber(s.get(), name.c_str()) < 0) qxAddField(s.get(), name.c_str());
    qxSetField_730(s.get(), 0, name.c_str(), qxCreateDeepCopy(v.get()));
    return s;
}

Value concatenate(const std::vector<Value>& partsIn, size_t dim) {
    std::vector<Value> parts;
    for (const Value& p : partsIn)
        if (numelOf(p.get()) != 0) parts.push_back(toFull(p));
    if (parts.empty()) {
        if (partsIn.empty()) return makeEmpty();
        return partsIn.front();
    }
    if (parts.size() == 1) return parts[0];

    // Kind and class of the result.
    bool anyObject = false, anyCell = false, anyStruct = false;
    for (const Value& p : parts) {
        anyObject |= isObject(p.get());
        anyCell |= isCell(p.get());
        anyStruct |= isStruct(p.get());
    }
    if (anyObject) {
        for (const Value& p : parts)
            if (classOf(p.get()) != classOf(parts[0].get()))
                raise("Quivex:concatenation:mixedClasses", "Objects of class %s can only be concatenated with objects of the same class.",
                      className(parts[0].get()).c_str());
    } else if (anyCell) {
        for (Value& p : parts)
            if (!isCell(p.get())) {
                Value c = makeCell({1, 1});
                qxSetCell_730(c.get(), 0, qxCreateDeepCopy(p.get()));
                p = c;
            }
    } else if (anyStruct) {
        for (const Value& p : parts)
            if (!isStruct(p.get()) || fieldNames(p.get()) != fieldNames(parts[0].get()))
                raise("Quivex:catenate:structFieldBad", "Concatenation of structures requires the same field names.");
    } else {
        qxClassID rc = qxDOUBLE_CLASS;
        bool anyInt = false, anySingle = false, anyChar = false, allLogical = true, cx = false;
        for (const Value& p : parts) {
            qxClassID c = classOf(p.get());
            if (!isArithClass(c)) raise("Quivex:concatenation:badClass", "Cannot concatenate values of class %s.", className(p.get()).c_str());
            if (isIntegerClass(c) && !anyInt) {
                anyInt = true;
                rc = c;
            }
            anySingle |= c == qxSINGLE_CLASS;
            anyChar |= c == qxCHAR_CLASS;
            allLogical &= c == qxLOGICAL_CLASS;
            cx |= isComplexValue(p.get());
        }
        if (!anyInt) rc = anySingle ? qxSINGLE_CLASS : anyChar ? qxCHAR_CLASS : allLogical ? qxLOGICAL_CLASS : qxDOUBLE_CLASS;
        for (Value& p : parts) {
            if (classOf(p.get()) != rc) {
                qxArray* c = qxCreateConvertedCopy(p.get(), rc);
                if (!c) raise("Quivex:concatenation:badClass", "Cannot convert %s for concatenation.", className(p.get()).c_str());
                p = own(c);
            }
            if (cx && !p->pi) {
                qxArray* arr[] = {p.get()};
                p = own(qxMustBeComplex(1, arr));
            }
        }
    }

    // Shape: every dimension but dim must agree.
    Dims rd = dimsOf(parts[0].get());
    if (rd.size() <= dim) rd.resize(dim + 1, 1);
    rd[dim] = 0;
    for (const Value& p : parts) {
        Dims d = dimsOf(p.get());
        if (d.size() <= dim) d.resize(dim + 1, 1);
        size_t nd = std::max(d.size(), rd.size());
        d.resize(nd, 1);
        rd.resize(nd, 1);
        for (size_t k = 0; k < nd; ++k)
            if (k != dim && d[k] != rd[k])
                raise("Quivex:catenate:dimensionMismatch", "Dimensions of arrays being concatenated are not consistent.");
        rd[dim] += d[dim];
    }
    Value r = makeLike(parts[0].get(), rd, parts[0]->pi != nullptr);
    size_t offset = 0;
    for (const Value& p : parts) {
        Dims d = dimsOf(p.get());
        d.resize(rd.size(), 1);
        size_t n = numelOf(d);
        std::vector<size_t> sub(d.size(), 0);
        for (size_t i = 0; i < n; ++i) {
            size_t di = 0, stride = 1;
            for (size_t k = 0; k < rd.size(); ++k) {
                di += (sub[k] + (k == dim ? offset : 0)) * stride;
                stride *= rd[k];
            }
            copyElement(r.get(), di, p.get(), i);
            for (size_t k = 0; k < d.size(); ++k) {
                if (++sub[k] < d[k]) break;
                sub[k] = 0;
            }
        }
        offset += d[dim];
    }
    return r;
}

}  // namespace qxsh
