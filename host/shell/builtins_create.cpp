// zeros ones eye rand randn reshape repmat cell struct fieldnames isfield sparse full, and the
// constants Inf NaN pi true false.
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>

#include "builtins.h"
#include "indexing.h"

namespace qxsh {

namespace {

qxClassID classByName(const std::string& name) {
    qxClassID c = qxClassIDFromClassName(name.c_str());
    if (!isNumericClass(c) && c != qxLOGICAL_CLASS)
        raise("Quivex:invalidClassName", "Unsupported class name '%s'.", name.c_str());
    return c;
}

Value filled(const Dims& d, qxClassID cls, long double v) {
    Value r = makeNumeric(d, cls);
    size_t n = numelOf(r.get());
    if (v != 0)
        for (size_t i = 0; i < n; ++i) storeAt(r.get(), i, v);
    return r;
}

Builtin constant(long double v, qxClassID defaultClass) {
    return [v, defaultClass](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        std::string cls;
        Dims d = sizeArgs(a, 0, &cls);
        return {filled(d, cls.empty() ? defaultClass : classByName(cls), v)};
    };
}

// One generator for rand and randn, reseeded by rand('seed', n).
std::mt19937_64& generator() {
    static std::mt19937_64 g(0);
    return g;
}

double uniform() { return static_cast<double>(generator()() >> 11) * 0x1.0p-53; }

double normal() {
    // Box-Muller on (0, 1] uniforms
    double u1 = 1.0 - uniform(), u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

Builtin random(double (*draw)()) {
    return [draw](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        if (a.size() == 2 && classOf(a[0].get()) == qxCHAR_CLASS && textOf(a[0].get()) == "seed") {
            generator().seed(static_cast<uint64_t>(scalarOf(a[1].get(), "The seed")));
            return {};
        }
        std::string cls;
        Dims d = sizeArgs(a, 0, &cls);
        qxClassID c = cls.empty() ? qxDOUBLE_CLASS : classByName(cls);
        if (!isFloatClass(c)) raise("Quivex:invalidClassName", "Random values need class double or single.");
        Value r = makeNumeric(d, c);
        size_t n = numelOf(r.get());
        for (size_t i = 0; i < n; ++i) storeAt(r.get(), i, draw());
        return {r};
    };
}

}  // namespace

void registerCreateBuiltins(Interp& in) {
    in.define("zeros", constant(0, qxDOUBLE_CLASS));
    in.define("ones", constant(1, qxDOUBLE_CLASS));
    in.define("Inf", constant(std::numeric_limits<double>::infinity(), qxDOUBLE_CLASS));
    in.define("NaN", constant(std::numeric_limits<double>::quiet_NaN(), qxDOUBLE_CLASS));
    in.define("pi", constant(M_PI, qxDOUBLE_CLASS));
    in.define("true", constant(1, qxLOGICAL_CLASS));
    in.define("false", constant(0, qxLOGICAL_CLASS));
    in.define("eye", [](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        std::string cls;
        Dims d = sizeArgs(a, 0, &cls);
        if (d.size() > 2) raise("Quivex:eye:ndims", "eye needs two dimensions at most.");
        Value r = makeNumeric(d, cls.empty() ? qxDOUBLE_CLASS : classByName(cls));
        for (size_t i = 0; i < std::min(d[0], d[1]); ++i) storeAt(r.get(), i + i * d[0], 1);
        return {r};
    });
    in.define("rand", random(uniform));
    in.define("randn", random(normal));

    in.define("reshape", [](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        checkCount(a, 2, 64);
        size_t n = numelOf(a[0].get());
        Dims d;
        int unknown = -1;
        if (a.size() == 2) {
            d = sizeArgs(a, 1, nullptr);
            if (numelOf(a[1].get()) == 1) raise("Quivex:getReshapeDims:sizeVector", "Size vector must have at least two elements.");
        } else {
            for (size_t i = 1; i < a.size(); ++i) {
                if (numelOf(a[i].get()) == 0) {
                    if (unknown >= 0) raise("Quivex:getReshapeDims:unknownDim", "Size can only have one unknown dimension.");
                    unknown = static_cast<int>(d.size());
                    d.push_back(1);
                } else {
                    double x = scalarOf(a[i].get(), "A size");
                    if (!(x >= 0) || x != std::floor(x) || x > 9007199254740992.0)
                        raise("Quivex:getReshapeDims:notInteger", "Size arguments must be nonnegative integers.");
                    d.push_back(static_cast<size_t>(x));
                }
            }
            if (unknown >= 0) {
                size_t known = 1;
                for (size_t k = 0; k < d.size(); ++k)
                    if (static_cast<int>(k) != unknown) known *= d[k];
                if (known == 0 || n % known != 0)
                    raise("Quivex:getReshapeDims:notDivisible", "Product of known dimensions, %zu, not divisible into total number of elements, %zu.", known, n);
                d[unknown] = n / known;
            }
        }
        if (numelOf(d) != n) raise("Quivex:getReshapeDims:notSameNumel", "To RESHAPE the number of elements must not change.");
        Value r = own(qxCreateDeepCopy(toFull(a[0]).get()));
        setDims(r.get(), d);
        return {r};
    });
    in.define("repmat", [](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        checkCount(a, 2, 64);
        Value x = toFull(a[0]);
        Dims reps = sizeArgs(a, 1, nullptr);
        Dims xd = dimsOf(x.get());
        size_t nd = std::max(xd.size(), reps.size());
        xd.resize(nd, 1);
        reps.resize(nd, 1);
        Dims rd(nd);
        for (size_t k = 0; k < nd; ++k) rd[k] = xd[k] * reps[k];
        Value r = makeLike(x.get(), rd, x->pi != nullptr);
        size_t total = numelOf(rd);
        std::vector<size_t> sub(nd, 0);
        for (size_t i = 0; i < total; ++i) {
            size_t si = 0, stride = 1;
            for (size_t k = 0; k < nd; ++k) {
                si += (sub[k] % xd[k]) * stride;
                stride *= xd[k];
            }
            copyElement(r.get(), i, x.get(), si);
            for (size_t k = 0; k < nd; ++k) {
                if (++sub[k] < rd[k]) break;
                sub[k] = 0;
            }
        }
        return {r};
    });
    in.define("cell", [](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        return {makeCell(a.empty() ? Dims{0, 0} : sizeArgs(a, 0, nullptr))};
    });
    in.define("struct", [](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        if (a.size() % 2) raise("Quivex:struct:nameValue", "struct needs field names and values in pairs.");
        std::vector<std::string> names;
        Dims d{1, 1};
        for (size_t i = 0; i < a.size(); i += 2) {
            names.push_back(textArg(a, i, "struct"));
            const Value& v = a[i + 1];
            if (classOf(v.get()) == qxCELL_CLASS && numelOf(v.get()) != 1) d = dimsOf(v.get());
        }
        std::vector<const char*> ptrs;
        for (auto& s : names) ptrs.push_back(s.c_str());
        Value s = own(qxCreateStructArray_730(d.size(), d.data(), static_cast<int>(ptrs.size()), ptrs.data()));
        size_t n = numelOf(d);
        for (size_t i = 0; i < a.size(); i += 2) {
            const Value& v = a[i + 1];
            bool isCell = classOf(v.get()) == qxCELL_CLASS;
            if (isCell && numelOf(v.get()) != 1 && dimsOf(v.get()) != d)
                raise("Quivex:struct:dimensionMismatch", "Cell values of struct must all have the same size.");
            for (size_t k = 0; k < n; ++k) {
                const qxArray* e = isCell ? qxGetCell_730(v.get(), numelOf(v.get()) == 1 ? 0 : k) : v.get();
                qxSetField_730(s.get(), k, ptrs[i / 2], e ? qxCreateDeepCopy(e) : nullptr);
            }
        }
        return {s};
    });
    in.define("fieldnames", [](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        checkCount(a, 1, 1);
        if (classOf(a[0].get()) != qxSTRUCT_CLASS) raise("Quivex:fieldnames:notStruct", "Invalid input argument of type '%s'. Input must be a structure.", className(a[0].get()).c_str());
        int nf = qxGetNumberOfFields(a[0].get());
        Value c = makeCell({static_cast<size_t>(nf), 1});
        for (int f = 0; f < nf; ++f) qxSetCell_730(c.get(), f, qxCreateString(qxGetFieldNameByNumber(a[0].get(), f)));
        return {c};
    });
    in.define("isfield", [](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        checkCount(a, 2, 2);
        bool isStruct = classOf(a[0].get()) == qxSTRUCT_CLASS;
        if (classOf(a[1].get()) == qxCELL_CLASS) {
            Value r = makeNumeric(dimsOf(a[1].get()), qxLOGICAL_CLASS);
            for (size_t i = 0; i < numelOf(a[1].get()); ++i) {
                const qxArray* e = qxGetCell_730(a[1].get(), i);
                bool has = isStruct && e && classOf(e) == qxCHAR_CLASS && qxGetFieldNumber(a[0].get(), qxArrayToStdString(e).c_str()) >= 0;
                static_cast<uint8_t*>(r->pr)[i] = has;
            }
            return {r};
        }
        bool has = isStruct && classOf(a[1].get()) == qxCHAR_CLASS && qxGetFieldNumber(a[0].get(), textOf(a[1].get()).c_str()) >= 0;
        return {makeLogical(has)};
    });

    in.define("sparse", [](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        checkCount(a, 1, 5);
        if (a.size() == 1) {
            Value x = toFull(a[0]);
            qxClassID c = classOf(x.get());
            if (c != qxDOUBLE_CLASS && c != qxLOGICAL_CLASS)
                raise("Quivex:sparse:class", "Sparse arrays are double or logical; got %s.", className(x.get()).c_str());
            Dims d = dimsOf(x.get());
            if (d.size() > 2) raise("Quivex:sparse:ndims", "Sparse arrays are two-dimensional.");
            size_t m = d[0], n = d[1], nnz = 0, total = m * n;
            for (size_t i = 0; i < total; ++i)
                if (realAt(x.get(), i) != 0 || imagAt(x.get(), i) != 0) ++nnz;
            bool cx = x->pi != nullptr;
            Value s = own(c == qxLOGICAL_CLASS ? qxCreateSparseLogicalMatrix_730(m, n, std::max<size_t>(nnz, 1))
                                               : qxCreateSparse_730(m, n, std::max<size_t>(nnz, 1), cx ? qxCOMPLEX : qxREAL));
            size_t* jc = qxGetJc_730(s.get());
            size_t* ir = qxGetIr_730(s.get());
            size_t k = 0;
            for (size_t j = 0; j < n; ++j) {
                jc[j] = k;
                for (size_t i = 0; i < m; ++i) {
                    size_t at = i + j * m;
                    long double re = realAt(x.get(), at), im = imagAt(x.get(), at);
                    if (re == 0 && im == 0) continue;
                    ir[k] = i;
                    if (c == qxLOGICAL_CLASS) static_cast<uint8_t*>(s->pr)[k] = 1;
                    else {
                        static_cast<double*>(s->pr)[k] = static_cast<double>(re);
                        if (cx) static_cast<double*>(s->pi)[k] = static_cast<double>(im);
                    }
                    ++k;
                }
            }
            jc[n] = k;
            return {s};
        }
        // a size: a count that is a whole number of zero or more
        auto count = [](const Value& v, const char* what) {
            double x = scalarOf(v.get(), what);
            if (!(x >= 0) || x != std::floor(x) || x > 4294967295.0)
                raise("Quivex:sparse:badSize", "%s must be a nonnegative integer.", what);
            return static_cast<size_t>(x);
        };
        if (a.size() == 2) {
            // sparse(m, n): all zero
            size_t m = count(a[0], "The row count"), n = count(a[1], "The column count");
            Value s = own(qxCreateSparse_730(m, n, 1, qxREAL));
            size_t* jc = qxGetJc_730(s.get());
            for (size_t j = 0; j <= n; ++j) jc[j] = 0;
            return {s};
        }
        if (a.size() < 3) qxErrMsg(qxTOO_FEW_INPUTS);
        // sparse(i, j, v [, m, n]): duplicates are summed
        size_t cnt = std::max({numelOf(a[0].get()), numelOf(a[1].get()), numelOf(a[2].get())});
        auto at = [&](const Value& v, size_t k) { return numelOf(v.get()) == 1 ? realAt(v.get(), 0) : realAt(v.get(), k); };
        auto atIm = [&](const Value& v, size_t k) { return numelOf(v.get()) == 1 ? imagAt(v.get(), 0) : imagAt(v.get(), k); };
        for (int q = 0; q < 3; ++q)
            if (numelOf(a[q].get()) != 1 && numelOf(a[q].get()) != cnt) raise("Quivex:sparse:lengthMismatch", "Vectors must be the same lengths.");
        size_t m = 0, n = 0;
        std::map<std::pair<size_t, size_t>, std::pair<double, double>> entries;
        for (size_t k = 0; k < cnt; ++k) {
            long double i = at(a[0], k), j = at(a[1], k);
            if (i < 1 || j < 1 || i != std::floor(i) || j != std::floor(j))
                raise("Quivex:sparse:badIndex", "Index into matrix must be positive integers.");
            size_t ii = static_cast<size_t>(i) - 1, jj = static_cast<size_t>(j) - 1;
            m = std::max(m, ii + 1);
            n = std::max(n, jj + 1);
            auto& e = entries[{jj, ii}];
            e.first += static_cast<double>(at(a[2], k));
            e.second += static_cast<double>(atIm(a[2], k));
        }
        if (a.size() >= 5) {
            size_t mm = count(a[3], "The row count"), nn = count(a[4], "The column count");
            if (mm < m || nn < n) raise("Quivex:sparse:badSize", "Index exceeds matrix dimensions.");
            m = mm;
            n = nn;
        }
        bool cx = a[2]->pi != nullptr;
        Value s = own(qxCreateSparse_730(m, n, std::max<size_t>(entries.size(), 1), cx ? qxCOMPLEX : qxREAL));
        size_t* jc = qxGetJc_730(s.get());
        size_t* ir = qxGetIr_730(s.get());
        size_t k = 0, col = 0;
        for (auto& [key, val] : entries) {
            if (val.first == 0 && val.second == 0) continue;
            while (col <= key.first) jc[col++] = k;
            ir[k] = key.second;
            static_cast<double*>(s->pr)[k] = val.first;
            if (cx) static_cast<double*>(s->pi)[k] = val.second;
            ++k;
        }
        while (col <= n) jc[col++] = k;
        return {s};
    });
    in.define("full", [](Interp&, int, std::vector<Value>& a) -> std::vector<Value> {
        checkCount(a, 1, 1);
        return {toFull(a[0])};
    });
}

}  // namespace qxsh
