// Reductions and orderings: sum prod any all cumsum diff max min sort norm.
#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>

#include "builtins.h"
#include "ops.h"

namespace qxsh {

namespace {

using Cd = std::complex<double>;

// A dimension split into the elements before it, along it and after it.
struct Slices {
    size_t before = 1, len = 1, after = 1;
    size_t at(size_t b, size_t k, size_t a) const { return b + k * before + a * before * len; }
};

Slices slicesFor(const Dims& d, size_t dim) {
    Slices s;
    for (size_t k = 0; k < d.size(); ++k) {
        if (k < dim) s.before *= d[k];
        else if (k == dim) s.len = d[k];
        else s.after *= d[k];
    }
    return s;
}

Value numericArg(const Value& v, const char* fn) {
    if (!isArithClass(classOf(v.get())))
        raise("Quivex:UndefinedFunction", "Undefined function '%s' for input arguments of type '%s'.", fn, className(v.get()).c_str());
    return toFull(v);
}

// Class of a sum or product: integers and single keep their class, the rest gives double.
qxClassID accumulationClass(qxClassID c) { return isIntegerClass(c) || c == qxSINGLE_CLASS ? c : qxDOUBLE_CLASS; }

// Reduces x along dim (default: first non-singleton) with f over the elements of each slice.
Value reduce(const std::vector<Value>& args, const char* fn, qxClassID (*cls)(qxClassID), bool keepComplex,
             const std::function<Cd(const qxArray*, const Slices&, size_t, size_t)>& f) {
    checkCount(args, 1, 2);
    Value x = numericArg(args[0], fn);
    Dims d = dimsOf(x.get());
    bool emptyMatrix = args.size() == 1 && d == Dims{0, 0};
    size_t dim = args.size() == 2 ? dimArg(args[1]) : defaultDim(d);
    if (d.size() <= dim) d.resize(dim + 1, 1);
    Slices s = slicesFor(d, dim);
    Dims out = d;
    out[dim] = 1;
    if (emptyMatrix) out = {1, 1};
    bool cx = keepComplex && x->pi;
    Value r = makeNumeric(out, cls(classOf(x.get())), cx);
    size_t n = numelOf(out);
    for (size_t i = 0; i < n; ++i) {
        size_t b = i % s.before, a = i / s.before;
        Cd v = f(x.get(), s, b, a);
        storeAt(r.get(), i, v.real(), v.imag());
    }
    return cx ? dropZeroImag(r) : r;
}

Cd elementAt(const qxArray* x, size_t i) { return {static_cast<double>(realAt(x, i)), static_cast<double>(imagAt(x, i))}; }

// Integer values are summed exactly (long double) and saturate once at the end.
Builtin sumOrProd(bool product) {
    return [product](Interp&, int, std::vector<Value>& args) -> std::vector<Value> {
        return {reduce(args, product ? "prod" : "sum", accumulationClass, true,
                       [product](const qxArray* x, const Slices& s, size_t b, size_t a) {
                           if (isIntegerClass(classOf(x)) && !x->pi) {
                               long double acc = product ? 1 : 0;
                               for (size_t k = 0; k < s.len; ++k) {
                                   long double v = realAt(x, s.at(b, k, a));
                                   acc = product ? acc * v : acc + v;
                               }
                               return Cd(static_cast<double>(acc), 0);
                           }
                           Cd acc = product ? 1 : 0;
                           for (size_t k = 0; k < s.len; ++k) {
                               Cd v = elementAt(x, s.at(b, k, a));
                               acc = product ? acc * v : acc + v;
                           }
                           return acc;
                       })};
    };
}

Builtin anyOrAll(bool all) {
    return [all](Interp&, int, std::vector<Value>& args) -> std::vector<Value> {
        return {reduce(args, all ? "all" : "any", [](qxClassID) { return qxLOGICAL_CLASS; }, false,
                       [all](const qxArray* x, const Slices& s, size_t b, size_t a) {
                           for (size_t k = 0; k < s.len; ++k) {
                               size_t i = s.at(b, k, a);
                               long double re = realAt(x, i), im = imagAt(x, i);
                               if (std::isnan(re)) continue;  // NaN neither makes any true nor all false
                               bool nz = re != 0 || im != 0;
                               if (all && !nz) return Cd(0);
                               if (!all && nz) return Cd(1);
                           }
                           return Cd(all ? 1 : 0);
                       })};
    };
}

// Ordering of values for max, min and sort: complex by magnitude, then angle.
bool lessThan(const qxArray* x, size_t i, size_t j) {
    if (x->pi) {
        Cd a = elementAt(x, i), b = elementAt(x, j);
        double ma = std::abs(a), mb = std::abs(b);
        if (ma != mb) return ma < mb;
        return std::arg(a) < std::arg(b);
    }
    return realAt(x, i) < realAt(x, j);
}

bool isNanAt(const qxArray* x, size_t i) { return std::isnan(realAt(x, i)) || (x->pi && std::isnan(imagAt(x, i))); }

std::vector<Value> maxMin(std::vector<Value>& args, int nargout, bool isMax) {
    const char* fn = isMax ? "max" : "min";
    checkCount(args, 1, 3);
    if (args.size() == 2) {
        // element-wise max/min of two arrays; NaN loses against a number
        Value a = numericArg(args[0], fn), b = numericArg(args[1], fn);
        Value shape = elementwise("+", a, elementwise(".*", b, makeDouble(0)));
        Value r = unshare(makeNumeric(dimsOf(shape.get()), classOf(shape.get()), a->pi || b->pi));
        size_t n = numelOf(r.get()), na = numelOf(a.get()), nb = numelOf(b.get());
        if (!(na == n || na == 1) || !(nb == n || nb == 1))
            raise("Quivex:dimagree", "Matrix dimensions must agree.");
        Value pair = makeNumeric({1, 2}, qxDOUBLE_CLASS, a->pi || b->pi);
        for (size_t i = 0; i < n; ++i) {
            size_t ia = na == 1 ? 0 : i, ib = nb == 1 ? 0 : i;
            storeAt(pair.get(), 0, realAt(a.get(), ia), imagAt(a.get(), ia));
            storeAt(pair.get(), 1, realAt(b.get(), ib), imagAt(b.get(), ib));
            size_t pick;
            if (isNanAt(pair.get(), 0)) pick = 1;
            else if (isNanAt(pair.get(), 1)) pick = 0;
            else pick = (isMax ? lessThan(pair.get(), 0, 1) : lessThan(pair.get(), 1, 0)) ? 1 : 0;
            const Value& src = pick ? b : a;
            size_t si = pick ? ib : ia;
            storeAt(r.get(), i, realAt(src.get(), si), imagAt(src.get(), si));
        }
        return {r->pi ? dropZeroImag(r) : r};
    }
    if (args.size() == 3 && numelOf(args[1].get()) != 0)
        raise("Quivex:maxmin:secondArgument", "%s with two matrices to compare and a working dimension is not supported.", fn);
    Value x = numericArg(args[0], fn);
    Dims d = dimsOf(x.get());
    size_t dim = args.size() == 3 ? dimArg(args[2]) : defaultDim(d);
    if (d.size() <= dim) d.resize(dim + 1, 1);
    Slices s = slicesFor(d, dim);
    Dims out = d;
    out[dim] = s.len == 0 ? 0 : 1;
    qxClassID c = classOf(x.get());
    Value r = makeNumeric(out, isNumericClass(c) ? c : qxDOUBLE_CLASS, x->pi != nullptr);
    Value idx = makeNumeric(out, qxDOUBLE_CLASS);
    size_t n = numelOf(out);
    for (size_t i = 0; i < n; ++i) {
        size_t b = i % s.before, a = i / s.before;
        size_t best = s.at(b, 0, a), bestK = 0;
        bool found = !isNanAt(x.get(), best);
        for (size_t k = 1; k < s.len; ++k) {
            size_t e = s.at(b, k, a);
            if (isNanAt(x.get(), e)) continue;
            if (!found || (isMax ? lessThan(x.get(), best, e) : lessThan(x.get(), e, best))) {
                best = e;
                bestK = k;
                found = true;
            }
        }
        storeAt(r.get(), i, realAt(x.get(), best), imagAt(x.get(), best));
        storeAt(idx.get(), i, static_cast<long double>(bestK + 1));
    }
    std::vector<Value> res{r->pi ? dropZeroImag(r) : r};
    if (nargout > 1) res.push_back(idx);
    return res;
}

double vectorNorm(const qxArray* x, double p) {
    size_t n = numelOf(x);
    std::vector<double> m(n);
    for (size_t i = 0; i < n; ++i) m[i] = std::abs(elementAt(x, i));
    if (n == 0) return 0;
    if (std::isinf(p)) return p > 0 ? *std::max_element(m.begin(), m.end()) : *std::min_element(m.begin(), m.end());
    if (p == 1) return std::accumulate(m.begin(), m.end(), 0.0);
    if (p == 2) {
        // scaled sum of squares, safe from overflow and underflow
        double scale = 0, ssq = 1;
        for (double v : m) {
            if (std::isnan(v)) return v;
            if (v == 0) continue;
            if (scale < v) {
                ssq = 1 + ssq * (scale / v) * (scale / v);
                scale = v;
            } else {
                ssq += (v / scale) * (v / scale);
            }
        }
        return scale * std::sqrt(ssq);
    }
    double acc = 0;
    for (double v : m) acc += std::pow(v, p);
    return std::pow(acc, 1 / p);
}

double matrixTwoNorm(const qxArray* x) {
    size_t m = qxGetM(x), n = qxGetN(x);
    if (m == 0 || n == 0) return 0;
    std::vector<Cd> a(m * n);
    for (size_t i = 0; i < m * n; ++i) a[i] = elementAt(x, i);
    std::vector<double> sv(std::min(m, n)), superb(std::min(m, n));
    lapack_int info = LAPACKE_zgesvd(LAPACK_COL_MAJOR, 'N', 'N', static_cast<lapack_int>(m), static_cast<lapack_int>(n),
                                     reinterpret_cast<lapack_complex_double*>(a.data()), static_cast<lapack_int>(m), sv.data(),
                                     nullptr, 1, nullptr, 1, superb.data());
    if (info != 0) raise("Quivex:norm:svd", "The singular value decomposition did not converge.");
    return sv[0];
}

}  // namespace

void registerReduceBuiltins(Interp& in) {
    in.define("sum", sumOrProd(false));
    in.define("prod", sumOrProd(true));
    in.define("any", anyOrAll(false));
    in.define("all", anyOrAll(true));
    in.define("max", [](Interp&, int nargout, std::vector<Value>& a) { return maxMin(a, nargout, true); });
    in.define("min", [](Interp&, int nargout, std::vector<Value>& a) { return maxMin(a, nargout, false); });

    in.define("cumsum", [](Interp&, int, std::vector<Value>& args) -> std::vector<Value> {
        checkCount(args, 1, 2);
        Value x = numericArg(args[0], "cumsum");
        Dims d = dimsOf(x.get());
        size_t dim = args.size() == 2 ? dimArg(args[1]) : defaultDim(d);
        if (d.size() <= dim) d.resize(dim + 1, 1);
        Slices s = slicesFor(d, dim);
        Value r = makeNumeric(dimsOf(x.get()), accumulationClass(classOf(x.get())), x->pi != nullptr);
        for (size_t a = 0; a < s.after; ++a)
            for (size_t b = 0; b < s.before; ++b) {
                long double re = 0, im = 0;
                for (size_t k = 0; k < s.len; ++k) {
                    size_t i = s.at(b, k, a);
                    re += realAt(x.get(), i);
                    im += imagAt(x.get(), i);
                    storeAt(r.get(), i, re, im);
                }
            }
        return {r};
    });
    in.define("diff", [](Interp&, int, std::vector<Value>& args) -> std::vector<Value> {
        checkCount(args, 1, 1);
        Value x = numericArg(args[0], "diff");
        Dims d = dimsOf(x.get());
        size_t dim = defaultDim(d);
        Slices s = slicesFor(d, dim);
        Dims out = d;
        out[dim] = s.len == 0 ? 0 : s.len - 1;
        qxClassID c = classOf(x.get());
        Value r = makeNumeric(out, isNumericClass(c) ? c : qxDOUBLE_CLASS, x->pi != nullptr);
        Slices so = slicesFor(out, dim);
        for (size_t a = 0; a < s.after; ++a)
            for (size_t b = 0; b < s.before; ++b)
                for (size_t k = 0; k + 1 < s.len; ++k) {
                    size_t i0 = s.at(b, k, a), i1 = s.at(b, k + 1, a);
                    storeAt(r.get(), so.at(b, k, a), realAt(x.get(), i1) - realAt(x.get(), i0),
                            imagAt(x.get(), i1) - imagAt(x.get(), i0));
                }
        return {r};
    });
    in.define("sort", [](Interp&, int nargout, std::vector<Value>& args) -> std::vector<Value> {
        checkCount(args, 1, 3);
        bool descend = false;
        std::vector<Value> rest = args;
        if (rest.size() > 1 && classOf(rest.back().get()) == qxCHAR_CLASS) {
            std::string mode = textOf(rest.back().get());
            if (mode != "ascend" && mode != "descend") raise("Quivex:sort:sortDirection", "Sorting direction must be 'ascend' or 'descend'.");
            descend = mode == "descend";
            rest.pop_back();
        }
        Value x = numericArg(rest[0], "sort");
        Dims d = dimsOf(x.get());
        size_t dim = rest.size() == 2 ? dimArg(rest[1]) : defaultDim(d);
        if (d.size() <= dim) d.resize(dim + 1, 1);
        Slices s = slicesFor(d, dim);
        Value r = makeNumeric(dimsOf(x.get()), classOf(x.get()), x->pi != nullptr);
        Value idx = makeNumeric(dimsOf(x.get()), qxDOUBLE_CLASS);
        std::vector<size_t> order(s.len);
        for (size_t a = 0; a < s.after; ++a)
            for (size_t b = 0; b < s.before; ++b) {
                std::iota(order.begin(), order.end(), 0);
                const qxArray* xa = x.get();
                // NaN last when ascending, first when descending
                std::stable_sort(order.begin(), order.end(), [&](size_t p, size_t q) {
                    size_t i = s.at(b, p, a), j = s.at(b, q, a);
                    bool ni = isNanAt(xa, i), nj = isNanAt(xa, j);
                    if (ni || nj) return descend ? (ni && !nj) : (!ni && nj);
                    return descend ? lessThan(xa, j, i) : lessThan(xa, i, j);
                });
                for (size_t k = 0; k < s.len; ++k) {
                    size_t src = s.at(b, order[k], a), dst = s.at(b, k, a);
                    storeAt(r.get(), dst, realAt(xa, src), imagAt(xa, src));
                    storeAt(idx.get(), dst, static_cast<long double>(order[k] + 1));
                }
            }
        std::vector<Value> res{r};
        if (nargout > 1) res.push_back(idx);
        return res;
    });
    in.define("norm", [](Interp&, int, std::vector<Value>& args) -> std::vector<Value> {
        checkCount(args, 1, 2);
        Value x = numericArg(args[0], "norm");
        Dims d = dimsOf(x.get());
        if (d.size() > 2) raise("Quivex:norm:ndims", "Input must be 2-D.");
        bool fro = args.size() == 2 && classOf(args[1].get()) == qxCHAR_CLASS;
        if (fro) {
            std::string kind = textOf(args[1].get());
            if (kind == "inf" || kind == "Inf") {
                fro = false;
                args[1] = makeDouble(std::numeric_limits<double>::infinity());
            } else if (kind != "fro") raise("Quivex:norm:unknownNorm", "The only matrix norms available are 1, 2, inf, and 'fro'.");
        }
        double p = args.size() == 2 && !fro ? scalarOf(args[1].get(), "The norm type") : 2;
        bool vector = d[0] == 1 || d[1] == 1;
        double v;
        if (fro) {
            v = vectorNorm(x.get(), 2);
        } else if (vector) {
            v = vectorNorm(x.get(), p);
        } else if (p == 2) {
            v = matrixTwoNorm(x.get());
        } else if (p == 1 || std::isinf(p)) {
            size_t m = d[0], n = d[1];
            v = 0;
            size_t outer = p == 1 ? n : m, inner = p == 1 ? m : n;
            for (size_t o = 0; o < outer; ++o) {
                double acc = 0;
                for (size_t k = 0; k < inner; ++k) acc += std::abs(elementAt(x.get(), p == 1 ? k + o * m : o + k * m));
                v = std::max(v, acc);
            }
        } else {
            raise("Quivex:norm:unknownNorm", "The only matrix norms available are 1, 2, inf, and 'fro'.");
        }
        Value r = makeNumeric({1, 1}, classOf(x.get()) == qxSINGLE_CLASS ? qxSINGLE_CLASS : qxDOUBLE_CLASS);
        storeAt(r.get(), 0, v);
        return {r};
    });
}

}  // namespace qxsh
