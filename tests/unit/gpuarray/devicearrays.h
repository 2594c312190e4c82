// Device arrays of test values: made from values through the host upload or written raw in the
// device's interleaved layout, and read back raw.
#pragma once

#include <vector>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include "cuda_driver_api.h"
#include "elementvalues.h"
#include "gpu/main/cudevice.h"
#include "gpu/main/devptr.h"
#include "ownedhostarray.h"
#include "qx.h"

namespace gputest {

// One complex or real element: real part and imaginary part.
struct Element {
    Real re = 0;
    Real im = 0;
};

inline boost::shared_ptr<Corvantis::GPU::CuDev> currentDevice()
{
    return Corvantis::GPU::CuDevMgr::getInstance().getCurrentDev();
}

// A host array of the class and shape; complex when complex is set.
inline qxArray* hostArray(qxClassID cls, const std::vector<size_t>& dims,
                          const std::vector<Element>& values, bool complex)
{
    qxArray* a = qxCreateNumericArray_730(dims.size(), dims.data(), cls,
                                          complex ? qxCOMPLEX : qxREAL);
    const size_t size = traitsOf(cls).size;
    for (size_t i = 0; i < values.size(); ++i) {
        encode(cls, values[i].re, static_cast<char*>(qxGetData(a)) + i * size);
        if (complex) {
            encode(cls, values[i].im, static_cast<char*>(qxGetImagData(a)) + i * size);
        }
    }
    return a;
}

inline std::vector<Element> hostElements(const qxArray* a)
{
    const qxClassID cls = qxGetClassID(a);
    const size_t size = traitsOf(cls).size;
    std::vector<Element> values(qxGetNumberOfElements(a));
    for (size_t i = 0; i < values.size(); ++i) {
        values[i].re = decode(cls, static_cast<const char*>(qxGetData(a)) + i * size);
        if (qxIsComplex(a)) {
            values[i].im = decode(cls, static_cast<const char*>(qxGetImagData(a)) + i * size);
        }
    }
    return values;
}

inline boost::shared_ptr<Corvantis::GPU::DevPtr> upload(qxClassID cls,
                                                          const std::vector<Element>& values,
                                                          bool complex)
{
    HostArray host(hostArray(cls, {values.size(), 1}, values, complex));
    return Corvantis::GPU::DevPtr::build(host.a, true, currentDevice());
}

// The elements as the device holds them (pairs for complex data), read without any kernel.
inline std::vector<Element> deviceElements(const Corvantis::GPU::DevPtr& p)
{
    const size_t size = traitsOf(p.getClass()).size;
    const bool complex = p.getComplexity() == qxCOMPLEX;
    const size_t n = p.getNumel();
    std::vector<unsigned char> bytes(n * size * (complex ? 2 : 1));
    if (!bytes.empty()) {
        EXPECT_EQ(cuMemcpyDtoH(bytes.data(), p.ptr(), static_cast<unsigned int>(bytes.size())),
                  CUDA_SUCCESS);
    }
    std::vector<Element> values(n);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* at = bytes.data() + i * size * (complex ? 2 : 1);
        values[i].re = decode(p.getClass(), at);
        if (complex) {
            values[i].im = decode(p.getClass(), at + size);
        }
    }
    return values;
}

// A device array of n x 1 elements written raw in the device layout, without any kernel.
inline boost::shared_ptr<Corvantis::GPU::DevPtr> rawDeviceArray(qxClassID cls,
                                                                  const std::vector<Element>& values,
                                                                  bool complex)
{
    const uint64_t dims[2] = {values.size(), 1};
    boost::shared_ptr<Corvantis::GPU::DevPtr> p = Corvantis::GPU::DevPtr::build(
        2, dims, cls, complex ? qxCOMPLEX : qxREAL, currentDevice());
    const size_t size = traitsOf(cls).size;
    std::vector<unsigned char> bytes(values.size() * size * (complex ? 2 : 1));
    for (size_t i = 0; i < values.size(); ++i) {
        unsigned char* at = bytes.data() + i * size * (complex ? 2 : 1);
        encode(cls, values[i].re, at);
        if (complex) {
            encode(cls, values[i].im, at + size);
        }
    }
    if (!bytes.empty()) {
        EXPECT_EQ(cuMemcpyHtoD(p->ptr(), bytes.data(), static_cast<unsigned int>(bytes.size())),
                  CUDA_SUCCESS);
    }
    return p;
}

// Elements whose real and imaginary parts are test values of the class.
inline std::vector<Element> testElements(qxClassID cls, size_t n, size_t offset, uint64_t seed)
{
    const std::vector<Real> re = testValues(cls, n, offset, seed);
    const std::vector<Real> im = testValues(cls, n, offset + 7, seed + 1);
    std::vector<Element> values(n);
    for (size_t i = 0; i < n; ++i) {
        values[i] = {re[i], im[i]};
    }
    return values;
}

// The index of the first element that differs, or -1.
inline long firstDifference(const std::vector<Element>& expected, const std::vector<Element>& actual,
                            bool complex)
{
    if (expected.size() != actual.size()) {
        return 0;
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        if (!sameValue(expected[i].re, actual[i].re) ||
            (complex && !sameValue(expected[i].im, actual[i].im))) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

}  // namespace gputest

// Checks that two element lists agree, naming the first difference.
#define EXPECT_SAME_ELEMENTS(expected, actual, complex, what)                                    \
    do {                                                                                        \
        const auto& e_ = (expected);                                                            \
        const auto& a_ = (actual);                                                              \
        const long at_ = gputest::firstDifference(e_, a_, complex);                             \
        EXPECT_EQ(at_, -1) << what << ": sizes " << e_.size() << "/" << a_.size()               \
                           << (at_ >= 0 && static_cast<size_t>(at_) < e_.size() &&              \
                                       static_cast<size_t>(at_) < a_.size()                     \
                                   ? " element " + std::to_string(at_) + " expected " +         \
                                         gputest::text(e_[at_].re) + "," +                       \
                                         gputest::text(e_[at_].im) + " got " +                   \
                                         gputest::text(a_[at_].re) + "," +                       \
                                         gputest::text(a_[at_].im)                               \
                                   : std::string());                                            \
    } while (0)
