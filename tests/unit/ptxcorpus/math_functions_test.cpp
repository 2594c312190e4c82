// sin, exp, log, pow, tanh and fmod in single and double precision, within 2 units in the last
// place of the host's libm (fmod exactly). Single precision is checked against the double
// functions rounded to float, double precision against the long double functions.
#include "corpus_module.h"
#include "ptx_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>

namespace {

using corpus::CorpusModule;
using corpus::HostDeviceMemory;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Pair {
    double x, y;
};

// Arguments for every function at once: small and huge for sin, overflow and subnormal results
// for exp, the poles and negative arguments of log, and the special cases of pow and fmod.
const std::vector<Pair> fixedPairs = {
    {0.0, 2.0}, {-0.0, 1.0}, {1e-30, 0.5}, {1e-5, 3.0}, {0.1, -1.0}, {0.5, 100.0}, {1.0, nan}, {1.5, 2.5},
    {2.0, 10.0}, {2.0, -149.0}, {2.0, 0.5}, {3.14159265358979, 2.0}, {-3.14159265358979, 3.0}, {1.5707963267948966, 7.0},
    {10.0, -5.0}, {-10.0, 3.0}, {-8.0, 1.0 / 3.0}, {20.0, 0.3}, {-20.0, 4.0}, {50.0, 1.1}, {88.0, 1.0},
    {88.8, 2.0}, {-87.0, 3.0}, {-103.0, 2.0}, {-110.0, 0.0}, {100.0, -0.5}, {709.0, 1.0}, {710.0, 2.0},
    {-745.0, 1.0}, {-740.0, 3.0}, {1e4, 1.7}, {-1e4, 3.0}, {1e6, 3.0}, {12345.678, 0.1}, {355.0, 113.0},
    {1e22, 3.0}, {-1e15, 7.0}, {3.4e38, 1e-3}, {1e300, 7.0}, {1e-40, 1e-42}, {1e-310, 2.0}, {5.3, 2.0},
    {-5.3, 2.0}, {1e30, 3.0}, {7.0, -3.0}, {1.0, 0.0}, {0.0, -1.0}, {-1.0, inf}, {1.0001, 10000.0},
    {2.718281828459045, 1.5}, {3.7, 2.2}, {1e10, 3.0}, {0.999, -1e5}, {-2.0, 0.5}, {-1.0, 0.5}, {inf, 1.0},
    {3.0, inf}, {-inf, 2.0}, {nan, 1.0}, {0.75, 0.75}, {6.0, 0.0625}, {-0.3, 5.0}, {4.0, -2.5},
};

// The fixed cases plus a logarithmic spread of magnitudes of both signs.
std::vector<Pair> allPairs()
{
    std::vector<Pair> p = fixedPairs;
    for (double e = -20; e <= 300; e += 0.7) {
        double x = std::pow(10.0, e) * (1 + (int(e * 10) % 7) * 0.01);
        double y = std::fmod(e, 7.0) - 3.0;
        p.push_back({x, y});
        p.push_back({-x, std::floor(y)});
    }
    return p;
}
const std::vector<Pair> pairs = allPairs();

enum Fn { Sin, Exp, Log, Pow, Tanh, Fmod, Count };
const char* const names[Count] = {"sin", "exp", "log", "pow", "tanh", "fmod"};

float referenceF(Fn f, float x, float y)
{
    double a = x, b = y;
    switch (f) {
    case Sin: return float(std::sin(a));
    case Exp: return float(std::exp(a));
    case Log: return float(std::log(a));
    case Pow: return float(std::pow(a, b));
    case Tanh: return float(std::tanh(a));
    case Fmod: return std::fmod(x, y);
    default: return 0;
    }
}

double referenceD(Fn f, double x, double y)
{
    long double a = x, b = y;
    switch (f) {
    case Sin: return double(sinl(a));
    case Exp: return double(expl(a));
    case Log: return double(logl(a));
    case Pow: return double(powl(a, b));
    case Tanh: return double(tanhl(a));
    case Fmod: return std::fmod(x, y);
    default: return 0;
    }
}

template <typename T>
void runAndCheck(const char* entry)
{
    HostDeviceMemory mem;
    std::vector<T> xs, ys;
    for (Pair p : pairs) {
        xs.push_back(T(p.x));
        ys.push_back(T(p.y));
    }
    int n = int(pairs.size());
    CorpusModule m("math_functions.ptx", mem);
    uint64_t dx = mem.upload(xs), dy = mem.upload(ys), dout = mem.filled<T>(size_t(n) * Count, T(-12345));
    m.run(entry, corpus::blocksFor(n, 32), {32, 1, 1}, 0, dx, dy, dout, n);
    auto out = mem.download<T>(dout, size_t(n) * Count);
    for (int i = 0; i < n; ++i) {
        for (int f = 0; f < Count; ++f) {
            T want;
            if constexpr (sizeof(T) == 4) want = referenceF(Fn(f), xs[i], ys[i]);
            else want = referenceD(Fn(f), xs[i], ys[i]);
            T got = out[size_t(i) * Count + f];
            uint64_t tolerance = f == Fmod ? 0 : 2;
            EXPECT_LE(ref::ulpDistance(got, want), tolerance)
                << std::setprecision(std::numeric_limits<T>::max_digits10) << entry << " " << names[f] << "(" << xs[i] << ", " << ys[i] << "): got " << got << ", expected " << want;
        }
    }
}

TEST(MathFunctions, SinglePrecision) { runAndCheck<float>("math_f32"); }
TEST(MathFunctions, DoublePrecision) { runAndCheck<double>("math_f64"); }

}  // namespace
