#include "walkarrays.h"

#include <regex>

#include <gtest/gtest.h>

#include "gpu/main/cudevice.h"
#include "hostutil.h"
#include "hostvalues.h"
#include "qx.h"
#include "util/gpuutil.h"

namespace kernelwalk {

using Corvantis::GPU::CuDevMgr;

Values generate(const ElementType& type, uint64_t rows, uint64_t cols,
                const std::function<cplx(uint64_t, uint64_t)>& fn)
{
    Values values{type, rows, cols, {}};
    for (uint64_t c = 0; c < cols; ++c) {
        for (uint64_t r = 0; r < rows; ++r) {
            values.v.push_back(fn(r, c));
        }
    }
    return values;
}

Values mapped(const Values& in, const ElementType& type, const std::function<cplx(cplx)>& fn)
{
    return generate(type, in.rows, in.cols,
                    [&](uint64_t r, uint64_t c) { return fn(in.at(r, c)); });
}

Values sample(const ElementType& type, uint64_t rows, uint64_t cols)
{
    return generate(type, rows, cols, [&](uint64_t r, uint64_t c) {
        const uint64_t i = r + c * rows;
        if (type.isLogical()) {
            return cplx(i % 3 == 1 ? 0.0 : 1.0, 0.0);
        }
        const double im = type.complex ? static_cast<double>(2 + (i * 3) % 5) : 0.0;
        return cplx(static_cast<double>(i + 1), im);
    });
}

boost::shared_ptr<DevPtr> upload(const Values& values)
{
    return gputest::uploadValues({values.rows, values.cols}, values.type.cls,
                                 values.type.complexity(), values.v);
}

boost::shared_ptr<DevPtr> uninitialised(const ElementType& type, uint64_t rows, uint64_t cols)
{
    const uint64_t dims[2] = {rows, cols};
    return DevPtr::build(2, dims, type.cls, type.complexity(),
                         CuDevMgr::getInstance().getCurrentDev());
}

void expectArray(const boost::shared_ptr<DevPtr>& actual, const Values& expected,
                 const std::string& label)
{
    ASSERT_TRUE(actual) << label;
    EXPECT_EQ(actual->getClass(), expected.type.cls) << label;
    EXPECT_EQ(actual->getComplexity(), expected.type.complexity()) << label;
    ASSERT_EQ(gputest::dimsOf(*actual), (std::vector<uint64_t>{expected.rows, expected.cols}))
        << label;
    const std::vector<cplx> got = gputest::downloadValues(*actual);
    for (size_t i = 0; i < expected.v.size(); ++i) {
        EXPECT_EQ(got[i], expected.v[i]) << label << ", element " << i;
    }
}

void attempt(const std::string& label, const std::function<void()>& step)
{
    try {
        step();
    } catch (const qxhost::HostError& e) {
        ADD_FAILURE() << label << " raised " << e.identifier() << ":\n" << e.message();
    }
}

std::set<std::string> entriesLookedUp(const std::string& trace)
{
    static const std::regex lookup("Loading function '([^']+)'");
    std::set<std::string> entries;
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), lookup);
         it != std::sregex_iterator(); ++it) {
        entries.insert((*it)[1].str());
    }
    return entries;
}

}  // namespace kernelwalk
