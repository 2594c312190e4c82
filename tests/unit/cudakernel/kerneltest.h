// Shared helpers of the CUDAKernel tests: the registered class, making kernel objects, reading
// the nvcc kernels of the script tests, and catching the two kinds of errors.
#pragma once

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostutil.h"
#include "qcos.h"
#include "qx.h"

extern "C" void QVInitialize_gpu();

namespace kerneltest {

inline qcos::COSClass* kernelClass()
{
    QVInitialize_gpu();
    qcos::COSClass* cls = qcos::COSClass::getClass("zephyrix.gpu.CUDAKernel");
    EXPECT_NE(cls, nullptr);
    return cls;
}

inline std::string kernelFile(const std::string& name)
{
    return std::string(CUDAKERNEL_TEST_KERNELS) + "/" + name;
}

inline std::string readKernelFile(const std::string& name)
{
    std::ifstream in(kernelFile(name));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Owns a host array.
struct Array {
    explicit Array(qxArray* a = nullptr) : a(a) {}
    ~Array() { qxDestroyArray(a); }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    Array(Array&& o) noexcept : a(o.a) { o.a = nullptr; }
    qxArray* get() const { return a; }
    qxArray* a;
};

// A new CUDAKernel object made through the class constructor with these texts.
inline Array makeKernel(const std::vector<std::string>& texts)
{
    std::vector<Array> args;
    std::vector<const qxArray*> raw;
    for (const std::string& t : texts) {
        args.emplace_back(qxCreateString(t.c_str()));
        raw.push_back(args.back().get());
    }
    return Array(qcos::constructObject(kernelClass(), static_cast<int>(raw.size()), raw.data()));
}

struct Raised {
    std::string id;
    std::string message;
};

// The identifier and message of a host error or class-system exception, or "(none)".
inline Raised raised(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const qxhost::HostError& e) {
        return {e.identifier(), e.message()};
    } catch (const Corvantis::System::IException& e) {
        return {e.getIdentifier(), e.getMessage()};
    }
    return {"(none)", ""};
}

}  // namespace kerneltest
