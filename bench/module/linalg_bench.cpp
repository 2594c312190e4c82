// Shape and linear-algebra work of the module against native baselines on the same host and
// the same number of threads, data already in place on both sides:
//   transpose_module_f32  a 4096 x 4096 single transpose as the transpose method does it (a new
//                         array, then the transpose kernel) over a blocked multi-threaded
//                         transpose of host memory;
//   mtimes_module_f64     a 2048 x 2048 double product over OpenBLAS dgemm on host memory;
//   lu_module_f64         a 2048 x 2048 double LU over LAPACK dgetrf on host memory.
// Prints "ratio NAME VALUE" lines: the module's fastest round over the native one's.
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <lapack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dataops/generictransposeimpl.h"
#include "dataops/luimpl.h"
#include "dataops/mtimesimpl.h"
#include "gpu/main/cudevice.h"
#include "gpu/main/devmethods.h"
#include "gpu/main/devptr.h"
#include "emulated_driver.h"
#include "qx.h"

namespace {

using Corvantis::GPU::CuDevMgr;
using Corvantis::GPU::DevPtr;
namespace dataops = Corvantis::GPU::dataops;

constexpr int kTransposeSide = 4096;
constexpr int kMatrixSide = 2048;

unsigned hostThreads()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

template <typename T>
boost::shared_ptr<DevPtr> upload(const std::vector<T>& values, size_t rows, size_t cols,
                                 qxClassID cls)
{
    qxArray* host = qxCreateNumericMatrix_730(rows, cols, cls, qxREAL);
    std::memcpy(qxGetData(host), values.data(), values.size() * sizeof(T));
    boost::shared_ptr<DevPtr> device =
        DevPtr::build(host, true, CuDevMgr::getInstance().getCurrentDev());
    qxDestroyArray(host);
    return device;
}

template <typename T>
std::vector<T> download(const DevPtr& array)
{
    qxArray* host = array.retrieve();
    const T* data = static_cast<const T*>(qxGetData(host));
    std::vector<T> values(data, data + qxGetNumberOfElements(host));
    qxDestroyArray(host);
    return values;
}

// The matrices both sides work on: host copies for the baselines, device arrays for the module.
struct Data {
    std::vector<float> square;
    std::vector<double> a, b, luInput;
    boost::shared_ptr<DevPtr> deviceSquare, deviceA, deviceB, deviceLuInput;

    Data()
    {
        const size_t t = kTransposeSide;
        square.resize(t * t);
        for (size_t i = 0; i < square.size(); ++i) {
            square[i] = static_cast<float>(i % 100003);
        }
        const size_t n = kMatrixSide;
        a.resize(n * n);
        b.resize(n * n);
        luInput.resize(n * n);
        for (size_t i = 0; i < n * n; ++i) {
            a[i] = std::sin(0.37 * double(i));
            b[i] = std::cos(0.11 * double(i));
            luInput[i] = std::sin(1.3 * double(i)) + ((i % (n + 1)) == 0 ? double(n) : 0.0);
        }
        deviceSquare = upload(square, t, t, qxSINGLE_CLASS);
        deviceA = upload(a, n, n, qxDOUBLE_CLASS);
        deviceB = upload(b, n, n, qxDOUBLE_CLASS);
        deviceLuInput = upload(luInput, n, n, qxDOUBLE_CLASS);
    }
};

Data& data()
{
    static Data d;
    return d;
}

// out = in' for a side x side column-major matrix, 64 x 64 tiles spread over the threads.
void nativeTranspose(const float* in, float* out, int side, unsigned threads)
{
    constexpr int tile = 64;
    const int tiles = (side + tile - 1) / tile;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([=] {
            for (int tc = static_cast<int>(t); tc < tiles; tc += static_cast<int>(threads)) {
                for (int tr = 0; tr < tiles; ++tr) {
                    const int cEnd = std::min(side, (tc + 1) * tile);
                    const int rEnd = std::min(side, (tr + 1) * tile);
                    for (int c = tc * tile; c < cEnd; ++c) {
                        for (int r = tr * tile; r < rEnd; ++r) {
                            out[size_t(r) * side + c] = in[size_t(c) * side + r];
                        }
                    }
                }
            }
        });
    }
    for (std::thread& th : pool) {
        th.join();
    }
}

bool isTransposeOf(const std::vector<float>& t, const std::vector<float>& in, int side)
{
    for (int c = 0; c < side; c += 97) {
        for (int r = 0; r < side; r += 89) {
            if (t[size_t(r) * side + c] != in[size_t(c) * side + r]) {
                return false;
            }
        }
    }
    return true;
}

// The fastest time of each side of one comparison, in milliseconds.
struct Pair {
    double nativeMs = 1e300;
    double moduleMs = 1e300;
    // Both sides computed the right result.
    bool correct = true;
};
std::map<std::string, Pair> pairs;

void wrongResult(benchmark::State& s, const char* name, const char* message)
{
    pairs[name].correct = false;
    s.SkipWithError(message);
}

template <typename F>
double millisecondsOf(F&& work)
{
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
        .count();
}

// One round runs the native baseline and then the module, so that both meet the same load on
// the machine; the fastest round of each side is the one compared.
template <typename Native, typename Module>
void runPair(benchmark::State& s, const char* name, Native&& native, Module&& module)
{
    Pair& p = pairs[name];
    for (auto _ : s) {
        p.nativeMs = std::min(p.nativeMs, millisecondsOf(native));
        const double moduleMs = millisecondsOf(module);
        p.moduleMs = std::min(p.moduleMs, moduleMs);
        s.SetIterationTime(moduleMs / 1000.0);
    }
    s.counters["native_ms"] = p.nativeMs;
    s.counters["module_ms"] = p.moduleMs;
}

void BM_transpose(benchmark::State& s)
{
    Data& d = data();
    std::vector<float> out(d.square.size());
    boost::shared_ptr<DevPtr> result;
    runPair(
        s, "transpose_module_f32",
        [&] { nativeTranspose(d.square.data(), out.data(), kTransposeSide, hostThreads()); },
        [&] {
            result.reset();
            result = Corvantis::GPU::gpuDeepCopy(d.deviceSquare);
            dataops::transposeImpl(d.deviceSquare, result, false);
        });
    if (!isTransposeOf(out, d.square, kTransposeSide) ||
        !isTransposeOf(download<float>(*result), d.square, kTransposeSide)) {
        wrongResult(s, "transpose_module_f32", "wrong transpose");
    }
}

void nativeProduct(const std::vector<double>& a, const std::vector<double>& b,
                   std::vector<double>& c)
{
    const int n = kMatrixSide;
    cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0, a.data(), n, b.data(),
                n, 0.0, c.data(), n);
}

void BM_mtimes(benchmark::State& s)
{
    Data& d = data();
    std::vector<double> expected(d.a.size());
    boost::shared_ptr<DevPtr> result;
    runPair(
        s, "mtimes_module_f64", [&] { nativeProduct(d.a, d.b, expected); },
        [&] {
            result.reset();
            result = dataops::mtimesImpl(d.deviceA, d.deviceB);
        });
    const std::vector<double> got = download<double>(*result);
    for (size_t i = 0; i < got.size(); i += 4099) {
        if (std::fabs(got[i] - expected[i]) > 1e-9 * (1.0 + std::fabs(expected[i]))) {
            wrongResult(s, "mtimes_module_f64", "wrong module product");
            return;
        }
    }
}

void BM_lu(benchmark::State& s)
{
    Data& d = data();
    const int n = kMatrixSide;
    std::vector<double> expected(d.luInput.size());
    std::vector<int> expectedPivots(n);
    int expectedInfo = 0;
    std::vector<int64_t> pivots(n);
    int64_t info = -9;
    boost::shared_ptr<DevPtr> factors;
    // The native side factors a fresh copy each round, as the module factors its own copy.
    runPair(
        s, "lu_module_f64",
        [&] {
            expected = d.luInput;
            LAPACK_dgetrf(&n, &n, expected.data(), &n, expectedPivots.data(), &expectedInfo);
        },
        [&] {
            factors.reset();
            factors = dataops::luImpl(d.deviceLuInput, pivots.data(), &info);
        });
    const std::vector<double> got = download<double>(*factors);
    bool same = expectedInfo == 0 && info == 0;
    for (int i = 0; same && i < n; ++i) {
        same = pivots[i] == expectedPivots[i];
    }
    for (size_t i = 0; same && i < got.size(); i += 4099) {
        same = std::fabs(got[i] - expected[i]) <= 1e-9 * (1.0 + std::fabs(expected[i]));
    }
    if (!same) {
        wrongResult(s, "lu_module_f64", "wrong module factorization");
    }
}

BENCHMARK(BM_transpose)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);
BENCHMARK(BM_mtimes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_lu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace

int main(int argc, char** argv)
{
    useEmulatedDriverOfThisBuild();
    benchmark::Initialize(&argc, argv);
    data();
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [name, p] : pairs) {
        if (p.correct && p.nativeMs < 1e300 && p.moduleMs < 1e300) {
            std::printf("ratio %s %.3f\n", name.c_str(), p.moduleMs / p.nativeMs);
        }
    }
    benchmark::Shutdown();
    return 0;
}
