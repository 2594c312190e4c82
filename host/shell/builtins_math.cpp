// Element-wise functions: abs sqrt exp log sin cos tanh floor ceil round fix mod isnan isinf
// isfinite.
#include <cmath>
#include <complex>

#include "builtins.h"
#include "ops.h"

namespace qxsh {

namespace {

using Cd = std::complex<double>;

// The one argument of an element-wise function: a full numeric, logical or char array.
Value arithArg(std::vector<Value>& args, const char* fn) {
    checkCount(args, 1, 1);
    Value v = toFull(args[0]);
    if (!isArithClass(classOf(v.get())))
        raise("Quivex:UndefinedFunction", "Undefined function '%s' for input arguments of type '%s'.", fn, className(v.get()).c_str());
    return v;
}

// A floating-point function of double and single arrays (logical and char count as double).
// needsComplex tells for a real argument whether the result leaves the real line.
Builtin floatFunction(const char* name, Cd (*fc)(Cd), double (*fr)(double), bool (*needsComplex)(double)) {
    return [=](Interp&, int, std::vector<Value>& args) -> std::vector<Value> {
        Value v = arithArg(args, name);
        const qxArray* a = v.get();
        qxClassID c = classOf(a);
        if (isIntegerClass(c))
            raise("Quivex:UndefinedFunction", "Undefined function '%s' for input arguments of type '%s'.", name, className(a).c_str());
        qxClassID rc = c == qxSINGLE_CLASS ? qxSINGLE_CLASS : qxDOUBLE_CLASS;
        size_t n = numelOf(a);
        bool cx = a->pi != nullptr;
        if (!cx && needsComplex)
            for (size_t i = 0; i < n && !cx; ++i) cx = needsComplex(static_cast<double>(realAt(a, i)));
        Value r = makeNumeric(dimsOf(a), rc, cx);
        for (size_t i = 0; i < n; ++i) {
            if (cx) {
                Cd z = fc(Cd(static_cast<double>(realAt(a, i)), static_cast<double>(imagAt(a, i))));
                storeAt(r.get(), i, z.real(), z.imag());
            } else {
                storeAt(r.get(), i, fr(static_cast<double>(realAt(a, i))));
            }
        }
        return {a->pi ? dropZeroImag(r) : r};
    };
}

// Rounding functions keep the class; integers are unchanged.
Builtin roundingFunction(const char* name, long double (*f)(long double)) {
    return [=](Interp&, int, std::vector<Value>& args) -> std::vector<Value> {
        Value v = arithArg(args, name);
        const qxArray* a = v.get();
        qxClassID c = classOf(a);
        qxClassID rc = isNumericClass(c) ? c : qxDOUBLE_CLASS;
        Value r = makeNumeric(dimsOf(a), rc, a->pi != nullptr);
        size_t n = numelOf(a);
        for (size_t i = 0; i < n; ++i) storeAt(r.get(), i, f(realAt(a, i)), f(imagAt(a, i)));
        return {r};
    };
}

// A test of each element; both parts of a complex element are tested, joined by `both` (and)
// or by or.
Builtin predicate(const char* name, bool (*f)(long double), bool both) {
    return [=](Interp&, int, std::vector<Value>& args) -> std::vector<Value> {
        Value v = arithArg(args, name);
        const qxArray* a = v.get();
        Value r = makeNumeric(dimsOf(a), qxLOGICAL_CLASS);
        size_t n = numelOf(a);
        uint8_t* p = static_cast<uint8_t*>(r->pr);
        for (size_t i = 0; i < n; ++i) {
            bool re = f(realAt(a, i)), im = f(imagAt(a, i));
            p[i] = both ? re && im : re || (a->pi && im);
        }
        return {r};
    };
}

}  // namespace

void registerMathBuiltins(Interp& in) {
    in.define("sqrt", floatFunction("sqrt", [](Cd z) { return std::sqrt(z); }, [](double x) { return std::sqrt(x); },
                                    [](double x) { return x < 0; }));
    in.define("exp", floatFunction("exp", [](Cd z) { return std::exp(z); }, [](double x) { return std::exp(x); }, nullptr));
    in.define("log", floatFunction("log", [](Cd z) { return std::log(z); }, [](double x) { return std::log(x); },
                                   [](double x) { return x < 0; }));
    in.define("sin", floatFunction("sin", [](Cd z) { return std::sin(z); }, [](double x) { return std::sin(x); }, nullptr));
    in.define("cos", floatFunction("cos", [](Cd z) { return std::cos(z); }, [](double x) { return std::cos(x); }, nullptr));
    in.define("tanh", floatFunction("tanh", [](Cd z) { return std::tanh(z); }, [](double x) { return std::tanh(x); }, nullptr));

    in.define("floor", roundingFunction("floor", [](long double x) { return std::floor(x); }));
    in.define("ceil", roundingFunction("ceil", [](long double x) { return std::ceil(x); }));
    in.define("round", roundingFunction("round", [](long double x) { return std::round(x); }));
    in.define("fix", roundingFunction("fix", [](long double x) { return std::trunc(x); }));

    in.define("isnan", predicate("isnan", [](long double x) { return static_cast<bool>(std::isnan(x)); }, false));
    in.define("isinf", predicate("isinf", [](long double x) { return static_cast<bool>(std::isinf(x)); }, false));
    in.define("isfinite", predicate("isfinite", [](long double x) { return static_cast<bool>(std::isfinite(x)); }, true));

    in.define("abs", [](Interp&, int, std::vector<Value>& args) -> std::vector<Value> {
        Value v = arithArg(args, "abs");
        const qxArray* a = v.get();
        qxClassID c = classOf(a);
        qxClassID rc = isNumericClass(c) ? c : qxDOUBLE_CLASS;
        Value r = makeNumeric(dimsOf(a), rc);
        size_t n = numelOf(a);
        for (size_t i = 0; i < n; ++i) {
            long double re = realAt(a, i), im = imagAt(a, i);
            long double m = a->pi ? (isIntegerClass(c) ? std::hypot(re, im) : std::hypot(static_cast<double>(re), static_cast<double>(im))) : std::fabs(re);
            storeAt(r.get(), i, m);
        }
        return {r};
    });

    in.define("mod", [](Interp&, int, std::vector<Value>& args) -> std::vector<Value> {
        checkCount(args, 2, 2);
        Value a = toFull(args[0]), b = toFull(args[1]);
        if (a->pi || b->pi) raise("Quivex:mod:complexInput", "Arguments must be real.");
        // mod(x, y) = x - floor(x ./ y) .* y, with mod(x, 0) = x; computed exactly per element
        Value q = elementwise("+", a, elementwise(".*", b, makeDouble(0)));  // result class and shape
        Value r = unshare(q);
        Dims d = dimsOf(r.get());
        size_t n = numelOf(d);
        size_t na = numelOf(a.get()), nb = numelOf(b.get());
        if (!(na == n || na == 1) || !(nb == n || nb == 1))
            raise("Quivex:mod:dimagree", "Arguments must have the same size or be scalars.");
        bool single = classOf(r.get()) == qxSINGLE_CLASS;
        for (size_t i = 0; i < n; ++i) {
            long double x = realAt(a.get(), na == 1 ? 0 : i), y = realAt(b.get(), nb == 1 ? 0 : i);
            if (single) {
                x = static_cast<float>(x);
                y = static_cast<float>(y);
            }
            long double m;
            if (y == 0) m = x;
            else if (std::isinf(y) && std::isfinite(x)) m = (x == 0 || (x > 0) == (y > 0)) ? x : y;
            else if (isIntegerClass(classOf(r.get()))) m = x - std::floor(x / y) * y;
            else {
                double xd = static_cast<double>(x), yd = static_cast<double>(y);
                double t = std::fmod(xd, yd);
                if (t != 0 && ((t < 0) != (yd < 0))) t += yd;
                m = t;
            }
            storeAt(r.get(), i, m);
        }
        return {r};
    });
}

}  // namespace qxsh
