// nvcc-generated kernels (kernels/*.cu, their PTX committed beside them) against C++ references.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "test_memory.h"

namespace {

struct Compiled {
    std::unique_ptr<ptx::Module> module;
    std::string errors, info;
};

Compiled compileFile(const std::string& name, int sm = 75) {
    Compiled c;
    c.module = ptx::Module::compile(readKernelFile(name), sm, c.errors, c.info);
    return c;
}

ptx::LaunchResult run(ptx::Module& m, const char* entry, const Params& p, TestMemory& mem, uint32_t grid,
                      uint32_t block, uint32_t dyn = 0) {
    const ptx::EntryInfo* e = m.findEntry(entry);
    EXPECT_NE(e, nullptr) << entry;
    ptx::LaunchConfig cfg;
    cfg.grid[0] = grid;
    cfg.block[0] = block;
    cfg.dynamicSharedBytes = dyn;
    cfg.params = p.data();
    cfg.paramBytes = p.size();
    cfg.timeLimitSeconds = 20;
    return m.launch(*e, cfg, mem);
}

TEST(SampleKernels, CastDoubleToSingle) {
    auto c = compileFile("kernels/sample.ptx");
    ASSERT_TRUE(c.module) << c.errors;
    TestMemory mem;
    mem.bindVariables(*c.module);
    const unsigned n = 1000;
    std::vector<double> in(n);
    for (unsigned i = 0; i < n; ++i) in[i] = 1.0 / (i + 1) - 0.25 * i;
    uint64_t din = mem.upload(in), dout = mem.alloc(n * 4);
    Params p(*c.module->findEntry("cast"));
    p.set<uint64_t>(0, din).set<uint64_t>(1, dout).set<uint32_t>(2, n);
    auto r = run(*c.module, "cast", p, mem, (n + 191) / 192, 192);
    ASSERT_EQ(r.status, ptx::LaunchStatus::Ok) << r.detail;
    auto out = mem.download<float>(dout, n);
    for (unsigned i = 0; i < n; ++i) ASSERT_EQ(out[i], float(in[i])) << i;
}

}  // namespace
