// Device matrices made from host values and read back, host reference results, and the
// checks the numeric-operation tests share.
#pragma once

#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "dataops/gpublaswrapper.h"
#include "gpu/main/cudevice.h"
#include "gpu/main/devptr.h"
#include "hostutil.h"
#include "hostvalues.h"
#include "moduletrace.h"
#include "qx.h"
#include "util/gpuutil.h"

namespace dataopstest {

using Corvantis::GPU::CuDevMgr;
using Corvantis::GPU::DevPtr;
using cplx = std::complex<double>;

// A column-major matrix on the host.
struct Matrix {
    uint64_t rows = 0;
    uint64_t cols = 0;
    std::vector<cplx> values;

    cplx at(uint64_t r, uint64_t c) const { return values[r + c * rows]; }
};

// A test on the current device with the GpuUseCUBLAS switch off before and after it.
class CublasOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CuDevMgr::getInstance().getCurrentDev();
        Corvantis::GPU::dataops::setUseCublas(0);
    }
    void TearDown() override { Corvantis::GPU::dataops::setUseCublas(0); }
};

// Distinct values for each element; complex when wanted, negative ones included.
inline Matrix sampleMatrix(uint64_t rows, uint64_t cols, bool complex, double seed = 1.0)
{
    Matrix m{rows, cols, {}};
    for (uint64_t i = 0; i < rows * cols; ++i) {
        const double re = seed + static_cast<double>((i * 7 + 3) % 23) - 11.0 + 0.25 * (i % 4);
        const double im = complex ? static_cast<double>((i * 5 + 1) % 17) - 8.0 : 0.0;
        m.values.emplace_back(re, im);
    }
    return m;
}

// Uploads the matrix as an array of the class on the current device.
inline boost::shared_ptr<DevPtr> upload(const Matrix& m, qxClassID cls, bool complex)
{
    return gputest::uploadValues({m.rows, m.cols}, cls, complex ? qxCOMPLEX : qxREAL, m.values);
}

// An array of that shape from sizes (its contents the fill pattern) on the current device.
inline boost::shared_ptr<DevPtr> uninitialised(uint64_t rows, uint64_t cols, qxClassID cls,
                                               bool complex)
{
    const uint64_t dims[2] = {rows, cols};
    return DevPtr::build(2, dims, cls, complex ? qxCOMPLEX : qxREAL,
                         CuDevMgr::getInstance().getCurrentDev());
}

// The array's first two sizes and its elements.
inline Matrix download(const DevPtr& p)
{
    return Matrix{p.getDimensions()[0], p.getNDims() > 1 ? p.getDimensions()[1] : 1,
                  gputest::downloadValues(p)};
}

using gputest::dimsOf;

// The values as the class stores them (the host's own conversion: single rounding, integer
// rounding and saturation), so exact comparisons hold.
inline Matrix roundedTo(Matrix m, qxClassID cls)
{
    qxArray* host = qxCreateNumericMatrix_730(1, 1, cls, qxCOMPLEX);
    for (cplx& v : m.values) {
        qxhost::setFromDouble(host, 0, v.real(), v.imag());
        v = cplx(qxhost::getRealAsDouble(host, 0), qxhost::getImagAsDouble(host, 0));
    }
    qxDestroyArray(host);
    return m;
}

inline Matrix hostProduct(const Matrix& a, const Matrix& b)
{
    Matrix c{a.rows, b.cols, std::vector<cplx>(a.rows * b.cols)};
    for (uint64_t j = 0; j < b.cols; ++j) {
        for (uint64_t i = 0; i < a.rows; ++i) {
            cplx sum = 0;
            for (uint64_t k = 0; k < a.cols; ++k) {
                sum += a.at(i, k) * b.at(k, j);
            }
            c.values[i + j * a.rows] = sum;
        }
    }
    return c;
}

// Every element within tol relative to the largest magnitude of the expected values.
inline void expectNear(const Matrix& actual, const Matrix& expected, double tol,
                       const std::string& what)
{
    ASSERT_EQ(actual.rows, expected.rows) << what;
    ASSERT_EQ(actual.cols, expected.cols) << what;
    ASSERT_EQ(actual.values.size(), expected.values.size()) << what;
    double scale = 1.0;
    for (const cplx& v : expected.values) {
        scale = std::max(scale, std::abs(v));
    }
    for (size_t i = 0; i < expected.values.size(); ++i) {
        EXPECT_LE(std::abs(actual.values[i] - expected.values[i]), tol * scale)
            << what << " element " << i << ": " << actual.values[i] << " vs "
            << expected.values[i];
    }
}

using gputest::traceOf;

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The identifier of the host error fn raises; empty when it raises none.
inline std::string errorIdOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const qxhost::HostError& e) {
        return e.identifier().empty() ? "<no identifier>" : e.identifier();
    }
    return "";
}

}  // namespace dataopstest
