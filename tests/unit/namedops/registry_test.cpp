// The operation registry: exact lookup by name and dispatch of GPUArray arguments through the
// exported OpRegistry::feval, as another host module calls it.
#include <cmath>

#include <gtest/gtest.h>

#include "bi/carddata.h"
#include "dataops/opregistry.h"
#include "hosterror.h"
#include "ownedhostarray.h"

using namespace Corvantis::GPU;

extern "C" void QVInitialize_gpu();

namespace {

struct Outputs {
    qxArray* out[3] = {nullptr, nullptr, nullptr};
    ~Outputs()
    {
        for (qxArray* a : out) {
            qxDestroyArray(a);
        }
    }
};

using gputest::HostArray;

qxArray* row(std::initializer_list<double> values)
{
    qxArray* a = qxCreateDoubleMatrix_730(1, values.size(), qxREAL);
    double* data = static_cast<double*>(qxGetData(a));
    for (double v : values) {
        *data++ = v;
    }
    return a;
}

}  // namespace

TEST(OpRegistry, OneInstanceHoldingTheThreeOperations)
{
    OpRegistry& registry = OpRegistry::instance();
    EXPECT_EQ(&registry, &OpRegistry::instance());
    for (const char* name : {"max", "min", "norm"}) {
        EXPECT_FALSE(registry.lookup(name).empty()) << name;
    }
}

TEST(OpRegistry, NamesMatchExactly)
{
    for (const char* name : {"Max", "MIN", "sum", "max ", " norm", "nor", "", "100%d"}) {
        EXPECT_HOST_ERROR(OpRegistry::instance().lookup(name), "zephyrix:gpu:NoSuchOperation",
                          std::string("Invalid operation ") + name + ".");
        Outputs r;
        EXPECT_HOST_ERROR(OpRegistry::feval(name, 1, r.out, 0, nullptr),
                          "zephyrix:gpu:NoSuchOperation",
                          std::string("Invalid operation ") + name + ".");
    }
}

TEST(OpRegistry, FevalDispatchesGpuArrays)
{
    QVInitialize_gpu();
    HostArray g(CardData::create(HostArray(row({-5, 3})).a));
    const qxArray* in[] = {g.a};

    Outputs mx;
    OpRegistry::feval("max", 2, mx.out, 1, in);
    EXPECT_EQ(qxGetScalar(mx.out[0]), -5);
    EXPECT_EQ(qxGetScalar(mx.out[1]), 1);

    Outputs mn;
    OpRegistry::feval("min", 2, mn.out, 1, in);
    EXPECT_EQ(qxGetScalar(mn.out[0]), 3);
    EXPECT_EQ(qxGetScalar(mn.out[1]), 2);

    Outputs nm;
    OpRegistry::feval("norm", 1, nm.out, 1, in);
    EXPECT_DOUBLE_EQ(qxGetScalar(nm.out[0]), std::sqrt(34.0));

    // The counts are the operation's own: no name among the inputs here.
    Outputs bad;
    EXPECT_HOST_ERROR(OpRegistry::feval("max", 3, bad.out, 1, in), "Quivex:maxlhs",
                      "Too many output arguments.");
    EXPECT_HOST_ERROR(OpRegistry::feval("norm", 1, bad.out, 0, in), "Quivex:minrhs",
                      "Not enough input arguments.");
    HostArray host(row({1, 2}));
    const qxArray* hostIn[] = {host.a};
    EXPECT_HOST_ERROR(OpRegistry::feval("min", 1, bad.out, 1, hostIn),
                      "zephyrix:gpu:InvalidClassFromArray",
                      "Input is of class 'double', but should have been of class "
                      "'zephyrix.gpu.GPUArray'.");
    EXPECT_EQ(bad.out[0], nullptr);
}
