#include "value.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <limits>

namespace qxsh {

Value borrowCopy(const qxArray* a) {
    if (!a) return makeEmpty();
    return own(qxCreateSharedDataCopy(a));
}

Value unshare(Value v) {
    if (v.use_count() > 1 || qxhost::isDataShared(v.get())) return own(qxCreateDeepCopy(v.get()));
    return v;
}

void raise(const char* id, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string msg = qxhost::formatMessage(fmt, ap);
    va_end(ap);
    qxhost::raiseError(id ? id : "", msg);
}

std::string className(const qxArray* a) { return qxGetClassName(a); }

long double intMin(qxClassID c) {
    switch (c) {
        case qxINT8_CLASS: return INT8_MIN;
        case qxINT16_CLASS: return INT16_MIN;
        case qxINT32_CLASS: return INT32_MIN;
        case qxINT64_CLASS: return static_cast<long double>(INT64_MIN);
        default: return 0;
    }
}

long double intMax(qxClassID c) {
    switch (c) {
        case qxINT8_CLASS: return INT8_MAX;
        case qxUINT8_CLASS: return UINT8_MAX;
        case qxINT16_CLASS: return INT16_MAX;
        case qxUINT16_CLASS: return UINT16_MAX;
        case qxINT32_CLASS: return INT32_MAX;
        case qxUINT32_CLASS: return UINT32_MAX;
        case qxINT64_CLASS: return static_cast<long double>(INT64_MAX);
        case qxUINT64_CLASS: return static_cast<long double>(UINT64_MAX);
        case qxCHAR_CLASS: return 65535;
        default: return 0;
    }
}

Dims dimsOf(const qxArray* a) {
    const size_t* d = qxGetDimensions_730(a);
    return Dims(d, d + qxGetNumberOfDimensions_730(a));
}

size_t numelOf(const Dims& d) {
    for (size_t x : d)
        if (x == 0) return 0;
    size_t n = 1;
    for (size_t x : d)
        if (__builtin_mul_overflow(n, x, &n)) return SIZE_MAX;  // no array has that many
    return n;
}

Dims normDims(Dims d) {
    while (d.size() < 2) d.push_back(d.empty() ? 0 : 1);
    while (d.size() > 2 && d.back() == 1) d.pop_back();
    return d;
}

std::string dimsText(const Dims& d) {
    std::string s;
    for (size_t i = 0; i < d.size(); ++i) s += (i ? "x" : "") + std::to_string(d[i]);
    return s;
}

void setDims(qxArray* a, const Dims& d) {
    Dims n = normDims(d);
    if (qxSetDimensions_730(a, n.data(), n.size()) != 0)
        raise("Quivex:getReshapeDims:notSameNumel", "To RESHAPE the number of elements must not change.");
}

Value makeNumeric(const Dims& d, qxClassID cls, bool complex) {
    Dims n = normDims(d);
    if (cls == qxCELL_CLASS) return own(qxCreateCellArray_730(n.size(), n.data()));
    return own(qxCreateNumericArray_730(n.size(), n.data(), cls, complex ? qxCOMPLEX : qxREAL));
}

Value makeDouble(double v) { return own(qxCreateDoubleScalar(v)); }

Value makeComplex(double re, double im) {
    Value v = own(qxCreateDoubleMatrix_730(1, 1, qxCOMPLEX));
    qxGetPr(v.get())[0] = re;
    qxGetPi(v.get())[0] = im;
    return v;
}

Value makeLogical(bool v) { return own(qxCreateLogicalScalar(v)); }

Value makeString(const std::string& s) {
    Value v = makeNumeric({s.empty() ? 0u : 1u, s.size()}, qxCHAR_CLASS);
    qxChar* c = qxGetChars(v.get());
    for (size_t i = 0; i < s.size(); ++i) c[i] = static_cast<unsigned char>(s[i]);
    return v;
}

Value makeEmpty() { return own(qxCreateDoubleMatrix_730(0, 0, qxREAL)); }

Value makeCell(const Dims& d) {
    Dims n = normDims(d);
    return own(qxCreateCellArray_730(n.size(), n.data()));
}

Value makeRow(const std::vector<double>& v) {
    Value r = own(qxCreateDoubleMatrix_730(1, v.size(), qxREAL));
    double* p = qxGetPr(r.get());
    for (size_t i = 0; i < v.size(); ++i) p[i] = v[i];
    return r;
}

namespace {

long double loadAt(qxClassID c, const void* p, size_t i) {
    switch (c) {
        case qxDOUBLE_CLASS: return static_cast<const double*>(p)[i];
        case qxSINGLE_CLASS: return static_cast<const float*>(p)[i];
        case qxINT8_CLASS: return static_cast<const int8_t*>(p)[i];
        case qxUINT8_CLASS: return static_cast<const uint8_t*>(p)[i];
        case qxINT16_CLASS: return static_cast<const int16_t*>(p)[i];
        case qxUINT16_CLASS: return static_cast<const uint16_t*>(p)[i];
        case qxINT32_CLASS: return static_cast<const int32_t*>(p)[i];
        case qxUINT32_CLASS: return static_cast<const uint32_t*>(p)[i];
        case qxINT64_CLASS: return static_cast<const int64_t*>(p)[i];
        case qxUINT64_CLASS: return static_cast<const uint64_t*>(p)[i];
        case qxLOGICAL_CLASS: return static_cast<const uint8_t*>(p)[i] ? 1 : 0;
        case qxCHAR_CLASS: return static_cast<const qxChar*>(p)[i];
        default: raise("Quivex:invalidType", "Expected a numeric, logical or char array.");
    }
}

template <typename T>
void putInt(void* p, size_t i, long double v, qxClassID c) {
    if (std::isnan(v)) v = 0;
    v = std::round(v);
    if (v < intMin(c)) v = intMin(c);
    if (v > intMax(c)) v = intMax(c);
    static_cast<T*>(p)[i] = static_cast<T>(v);
}

void putAt(qxClassID c, void* p, size_t i, long double v) {
    switch (c) {
        case qxDOUBLE_CLASS: static_cast<double*>(p)[i] = static_cast<double>(v); break;
        case qxSINGLE_CLASS: static_cast<float*>(p)[i] = static_cast<float>(v); break;
        case qxINT8_CLASS: putInt<int8_t>(p, i, v, c); break;
        case qxUINT8_CLASS: putInt<uint8_t>(p, i, v, c); break;
        case qxINT16_CLASS: putInt<int16_t>(p, i, v, c); break;
        case qxUINT16_CLASS: putInt<uint16_t>(p, i, v, c); break;
        case qxINT32_CLASS: putInt<int32_t>(p, i, v, c); break;
        case qxUINT32_CLASS: putInt<uint32_t>(p, i, v, c); break;
        case qxINT64_CLASS: putInt<int64_t>(p, i, v, c); break;
        case qxUINT64_CLASS: putInt<uint64_t>(p, i, v, c); break;
        case qxCHAR_CLASS: putInt<qxChar>(p, i, v, c); break;
        case qxLOGICAL_CLASS:
            if (std::isnan(v)) raise("Quivex:nologicalnan", "NaN's cannot be converted to logicals.");
            static_cast<uint8_t*>(p)[i] = v != 0;
            break;
        default: raise("Quivex:invalidType", "Expected a numeric, logical or char array.");
    }
}

}  // namespace

long double realAt(const qxArray* a, size_t i) { return loadAt(classOf(a), a->pr, i); }

long double imagAt(const qxArray* a, size_t i) { return a->pi ? loadAt(classOf(a), a->pi, i) : 0; }

void storeAt(qxArray* a, size_t i, long double re, long double im) {
    putAt(classOf(a), a->pr, i, re);
    if (a->pi) putAt(classOf(a), a->pi, i, im);
}

bool isComplexValue(const qxArray* a) { return a->pi != nullptr && isNumericClass(classOf(a)); }

std::string textOf(const qxArray* a) {
    if (classOf(a) != qxCHAR_CLASS) raise("Quivex:string:notChar", "Expected a text (char) argument.");
    return qxArrayToStdString(a);
}

bool isText(const qxArray* a) {
    if (classOf(a) != qxCHAR_CLASS) return false;
    Dims d = dimsOf(a);
    return numelOf(d) == 0 || (d.size() == 2 && d[0] == 1);
}

double scalarOf(const qxArray* a, const char* what) {
    if (!isArithClass(classOf(a)) || numelOf(a) != 1 || qxIsSparse(a))
        raise("Quivex:expectedScalar", "%s must be a numeric scalar.", what);
    return static_cast<double>(realAt(a, 0));
}

Value toFull(const Value& v) {
    if (!qxIsSparse(v.get())) return v;
    const qxArray* s = v.get();
    size_t m = qxGetM(s), n = qxGetN(s);
    bool logical = classOf(s) == qxLOGICAL_CLASS;
    Value f = makeNumeric({m, n}, logical ? qxLOGICAL_CLASS : qxDOUBLE_CLASS, qxIsComplex(s));
    const size_t* jc = qxGetJc_730(s);
    const size_t* ir = qxGetIr_730(s);
    for (size_t j = 0; j < n; ++j)
        for (size_t k = jc[j]; k < jc[j + 1]; ++k) {
            size_t at = ir[k] + j * m;
            if (logical) {
                static_cast<uint8_t*>(f->pr)[at] = static_cast<const uint8_t*>(s->pr)[k];
            } else {
                static_cast<double*>(f->pr)[at] = static_cast<const double*>(s->pr)[k];
                if (s->pi) static_cast<double*>(f->pi)[at] = static_cast<const double*>(s->pi)[k];
            }
        }
    return f;
}

Value dropZeroImag(Value v) {
    qxArray* a = v.get();
    if (!a->pi || !isNumericClass(classOf(a)) || qxIsSparse(a)) return v;
    size_t n = numelOf(a);
    for (size_t i = 0; i < n; ++i)
        if (imagAt(a, i) != 0) return v;
    Value r = makeNumeric(dimsOf(a), classOf(a), false);
    if (n) std::memcpy(r->pr, a->pr, n * qxGetElementSize(a));
    return r;
}

}  // namespace qxsh
