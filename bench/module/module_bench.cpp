// The module's SUM of 16M doubles (data already on the device) against a native multi-threaded
// sum, its forward FFT of 2^20 complex doubles against the same FFTW plan executed directly, and
// 100000 device arrays made and released against as many host blocks allocated, filled and freed.
// Prints "ratio NAME VALUE" lines (module time over native time).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dataops/fftimpl.h"
#include "dataops/reductions.h"
#include "gpu/main/cudevice.h"
#include "gpu/main/devptr.h"
#include "emulated_driver.h"
#include "qx.h"

#include "ratio_reporter.h"

namespace {

using Corvantis::GPU::CuDevMgr;
using Corvantis::GPU::DevPtr;
namespace dataops = Corvantis::GPU::dataops;

constexpr size_t kSumCount = size_t(16) << 20;
constexpr int kFftPoints = 1 << 20;
constexpr size_t kArrayCount = 100000;

// Element count of the i-th small array: 1 to 700 doubles.
uint64_t smallArrayLength(size_t i)
{
    return 1 + i % 700;
}

// The arrays both sides work on: host copies for the baselines, device arrays for the module.
struct Data {
    std::vector<double> values;
    std::vector<std::complex<double>> signal;
    boost::shared_ptr<DevPtr> deviceValues;
    boost::shared_ptr<DevPtr> deviceSignal;
    double expectedSum = 0;

    Data()
    {
        values.resize(kSumCount);
        for (size_t i = 0; i < kSumCount; ++i) {
            values[i] = std::sin(double(i)) * 1000.0;
            expectedSum += values[i];
        }
        signal.resize(kFftPoints);
        for (int i = 0; i < kFftPoints; ++i) {
            signal[i] = {std::cos(0.001 * i * i), std::sin(3.0 * i)};
        }
        qxArray* host = qxCreateDoubleMatrix_730(kSumCount, 1, qxREAL);
        std::memcpy(qxGetPr(host), values.data(), kSumCount * sizeof(double));
        deviceValues = DevPtr::build(host, true, CuDevMgr::getInstance().getCurrentDev());
        qxDestroyArray(host);

        qxArray* complexHost = qxCreateDoubleMatrix_730(kFftPoints, 1, qxCOMPLEX);
        for (int i = 0; i < kFftPoints; ++i) {
            qxGetPr(complexHost)[i] = signal[i].real();
            qxGetPi(complexHost)[i] = signal[i].imag();
        }
        deviceSignal = DevPtr::build(complexHost, true, CuDevMgr::getInstance().getCurrentDev());
        qxDestroyArray(complexHost);
    }
};

Data& data()
{
    static Data d;
    return d;
}

double nativeSum(const std::vector<double>& v, unsigned threads)
{
    std::vector<double> partial(threads, 0.0);
    std::vector<std::thread> pool;
    const size_t chunk = (v.size() + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            const size_t end = std::min(v.size(), (t + 1) * chunk);
            double acc = 0;
            for (size_t i = t * chunk; i < end; ++i) {
                acc += v[i];
            }
            partial[t] = acc;
        });
    }
    for (std::thread& th : pool) {
        th.join();
    }
    double total = 0;
    for (double p : partial) {
        total += p;
    }
    return total;
}

bool closeTo(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::fabs(b) + 1e-6;
}

void BM_sum_native(benchmark::State& s)
{
    Data& d = data();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    double total = 0;
    for (auto _ : s) {
        total = nativeSum(d.values, threads);
        benchmark::DoNotOptimize(total);
    }
    if (!closeTo(total, d.expectedSum)) {
        s.SkipWithError("wrong native sum");
    }
}

void BM_sum_module(benchmark::State& s)
{
    Data& d = data();
    boost::shared_ptr<DevPtr> result;
    for (auto _ : s) {
        result = dataops::reductionSum(d.deviceValues, 0, dataops::ACCUMULATE_NATIVE);
        benchmark::DoNotOptimize(result.get());
    }
    qxArray* host = result->retrieve();
    const double total = qxGetScalar(host);
    qxDestroyArray(host);
    if (!closeTo(total, d.expectedSum)) {
        s.SkipWithError("wrong module sum");
    }
}

void BM_fft_native(benchmark::State& s)
{
    Data& d = data();
    fftw_complex* buffer = fftw_alloc_complex(kFftPoints);
    fftw_plan plan = fftw_plan_dft_1d(kFftPoints, buffer, buffer, FFTW_FORWARD, FFTW_ESTIMATE);
    for (auto _ : s) {
        std::memcpy(buffer, d.signal.data(), sizeof(fftw_complex) * kFftPoints);
        fftw_execute(plan);
        benchmark::DoNotOptimize(buffer);
    }
    fftw_destroy_plan(plan);
    fftw_free(buffer);
}

void BM_fft_module(benchmark::State& s)
{
    Data& d = data();
    boost::shared_ptr<DevPtr> result;
    for (auto _ : s) {
        result = dataops::fftImpl(d.deviceSignal);
        benchmark::DoNotOptimize(result.get());
    }
    // Bin 0 is the sum of the points.
    std::complex<double> sum = 0;
    for (const std::complex<double>& v : d.signal) {
        sum += v;
    }
    qxArray* first = result->retrieveElement(1);
    const std::complex<double> bin0(qxGetPr(first)[0], qxGetPi(first)[0]);
    qxDestroyArray(first);
    if (std::abs(bin0 - sum) > 1e-9 * kFftPoints) {
        s.SkipWithError("wrong module transform");
    }
}

void BM_arrays_native(benchmark::State& s)
{
    std::vector<void*> blocks(kArrayCount);
    for (auto _ : s) {
        for (size_t i = 0; i < kArrayCount; ++i) {
            const size_t bytes = smallArrayLength(i) * sizeof(double);
            blocks[i] = std::malloc(bytes);
            std::memset(blocks[i], 0xEF, bytes);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (void* b : blocks) {
            std::free(b);
        }
    }
}

void BM_arrays_module(benchmark::State& s)
{
    boost::shared_ptr<Corvantis::GPU::CuDev> device = CuDevMgr::getInstance().getCurrentDev();
    const unsigned long long free0 = device->getFreeMemory();
    std::vector<boost::shared_ptr<DevPtr>> arrays(kArrayCount);
    for (auto _ : s) {
        for (size_t i = 0; i < kArrayCount; ++i) {
            const uint64_t dims[] = {smallArrayLength(i), 1};
            arrays[i] = DevPtr::build(2, dims, qxDOUBLE_CLASS, qxREAL, device);
        }
        for (boost::shared_ptr<DevPtr>& a : arrays) {
            a.reset();
        }
    }
    if (device->getFreeMemory() != free0) {
        s.SkipWithError("device memory not back where it started");
    }
}

BENCHMARK(BM_sum_native)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_sum_module)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_fft_native)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_fft_module)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_arrays_native)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_arrays_module)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    useEmulatedDriverOfThisBuild();
    benchmark::Initialize(&argc, argv);
    data();
    RatioReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    auto ratio = [&](const char* name, const char* module, const char* native) {
        if (rep.ms.count(module) && rep.ms.count(native)) {
            std::printf("ratio %s %.3f\n", name, rep.ms[module] / rep.ms[native]);
        }
    };
    ratio("sum_module_f64", "BM_sum_module", "BM_sum_native");
    ratio("fft_module_c128", "BM_fft_module", "BM_fft_native");
    ratio("arrays_100k_module", "BM_arrays_module", "BM_arrays_native");
    if (rep.ms.count("BM_arrays_module")) {
        std::printf("100000 device arrays made and released in %.3f s\n",
                    rep.ms["BM_arrays_module"] / 1000.0);
    }
    benchmark::Shutdown();
    return 0;
}
