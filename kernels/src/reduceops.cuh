// The six reductions of the segmented and strided kernels: what each accumulates, how it combines
// two partial results and what element it finally writes. Host-compilable like elementops.cuh.
#pragma once

#include "elementops.cuh"

namespace qxk {

// Accumulator of a native sum: floating data in its own type; integers exactly in 64 bits
// (saturated into the class when written); logicals as a count (written as count != 0).
template <class T> struct native_sum_acc { using type = T; };
template <> struct native_sum_acc<bool> { using type = unsigned long long; };
template <> struct native_sum_acc<signed char> { using type = long long; };
template <> struct native_sum_acc<short> { using type = long long; };
template <> struct native_sum_acc<int> { using type = long long; };
template <> struct native_sum_acc<unsigned char> { using type = unsigned long long; };
template <> struct native_sum_acc<unsigned short> { using type = unsigned long long; };
template <> struct native_sum_acc<unsigned int> { using type = unsigned long long; };

// The double counterpart of an element type: double, or complex double.
template <class T> struct double_of { using type = double; };
template <class T> struct double_of<cplx<T>> { using type = cplx<double>; };

template <class To, class From>
QXK_FN To widenTo(From x) {
    if constexpr (is_complex_v<To>) {
        return To{real_t<To>(realPartOf(x)), real_t<To>(imagPartOf(x))};
    } else {
        return To(x);
    }
}

template <class T>
QXK_FN T plus(T a, T b) {
    if constexpr (is_complex_v<T>) return add(a, b); else return a + b;
}

template <class T>
QXK_FN T times(T a, T b) {
    if constexpr (is_complex_v<T>) return multiply(a, b); else return a * b;
}

// 1 when some element is neither zero nor NaN.
template <class T>
struct AnyReduce {
    using Acc = int;
    using Out = bool;
    static QXK_FN Acc identity() { return 0; }
    static QXK_FN Acc load(T x) { return isNeitherZeroNorNaN(x) ? 1 : 0; }
    static QXK_FN Acc combine(Acc a, Acc b) { return a | b; }
    static QXK_FN Out finish(Acc a) { return a != 0; }
};

// 1 when no element is zero; NaN is not zero.
template <class T>
struct AllReduce {
    using Acc = int;
    using Out = bool;
    static QXK_FN Acc identity() { return 1; }
    static QXK_FN Acc load(T x) { return isZero(x) ? 0 : 1; }
    static QXK_FN Acc combine(Acc a, Acc b) { return a & b; }
    static QXK_FN Out finish(Acc a) { return a != 0; }
};

template <class T>
struct SumNativeReduce {
    using Acc = typename native_sum_acc<T>::type;
    using Out = T;
    static QXK_FN Acc identity() { return zeroOf<Acc>(); }
    static QXK_FN Acc load(T x) { return Acc(x); }
    static QXK_FN Acc combine(Acc a, Acc b) { return plus(a, b); }
    static QXK_FN Out finish(Acc a) {
        if constexpr (kind_v<real_t<T>> == Kind::Logical) {
            return a != 0;
        } else if constexpr (kind_v<real_t<T>> == Kind::Signed) {
            return saturateSigned<T>(a);
        } else if constexpr (kind_v<real_t<T>> == Kind::Unsigned) {
            return saturateUnsigned<T>(a);
        } else {
            return a;
        }
    }
};

template <class T>
struct ProdNativeReduce {
    using Acc = T;
    using Out = T;
    static QXK_FN Acc identity() { return oneOf<Acc>(); }
    static QXK_FN Acc load(T x) { return x; }
    static QXK_FN Acc combine(Acc a, Acc b) { return times(a, b); }
    static QXK_FN Out finish(Acc a) { return a; }
};

// Sum or product accumulated in double (complex double for complex data).
template <class T, bool Product>
struct DoubleReduce {
    using Acc = typename double_of<T>::type;
    using Out = Acc;
    static QXK_FN Acc identity() { return Product ? oneOf<Acc>() : zeroOf<Acc>(); }
    static QXK_FN Acc load(T x) { return widenTo<Acc>(x); }
    static QXK_FN Acc combine(Acc a, Acc b) { return Product ? times(a, b) : plus(a, b); }
    static QXK_FN Out finish(Acc a) { return a; }
};
template <class T> using SumDoubleReduce = DoubleReduce<T, false>;
template <class T> using ProdDoubleReduce = DoubleReduce<T, true>;

}  // namespace qxk
