// The 16x16 tiled transpose on shapes whose sides are and are not multiples of 16.
#include "corpus_module.h"

#include <gtest/gtest.h>

namespace {

using corpus::CorpusModule;
using corpus::HostDeviceMemory;

template <typename T>
void transposeAndCheck(HostDeviceMemory& mem, const char* entry, int rows, int cols)
{
    std::vector<T> in(size_t(rows) * cols);
    for (size_t k = 0; k < in.size(); ++k) in[k] = T(k) + T(0.5);
    CorpusModule m("transpose.ptx", mem);
    uint64_t din = mem.upload(in), dout = mem.filled<T>(in.size(), T(-1));
    uint32_t gx = uint32_t(cols + 15) / 16, gy = uint32_t(rows + 15) / 16;
    m.run(entry, {gx, gy, 1}, {16, 16, 1}, 0, din, dout, rows, cols);
    auto out = mem.download<T>(dout, in.size());
    int wrong = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (out[size_t(c) * rows + r] != in[size_t(r) * cols + c] && ++wrong <= 5)
                ADD_FAILURE() << entry << " " << rows << "x" << cols << ": out(" << c << "," << r << ") = "
                              << out[size_t(c) * rows + r] << ", expected " << in[size_t(r) * cols + c];
    EXPECT_EQ(wrong, 0) << entry << " " << rows << "x" << cols;
}

TEST(Transpose, Shapes)
{
    const int shapes[][2] = {{1, 1}, {16, 16}, {17, 33}, {33, 17}, {5, 64}, {64, 5}, {100, 37}, {1, 300}, {255, 129}};
    for (auto [rows, cols] : shapes) {
        HostDeviceMemory mem;
        transposeAndCheck<float>(mem, "transpose16_float", rows, cols);
        transposeAndCheck<double>(mem, "transpose16_double", rows, cols);
    }
}

}  // namespace
