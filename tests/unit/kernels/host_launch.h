// Runs the kernel templates on the host: every block in turn, each of its threads on its own
// std::thread, with a barrier for __syncthreads. Include before the kernel headers.
#pragma once

#include <barrier>
#include <functional>
#include <thread>
#include <vector>

struct dim3 {
    unsigned x = 1, y = 1, z = 1;
};

namespace hostlaunch {
inline thread_local dim3 threadIndex;
inline thread_local dim3 blockIndex;
inline dim3 gridDimension;
inline dim3 blockDimension;
inline std::barrier<>* blockBarrier = nullptr;

// Runs kernel() once per thread of a grid x block launch.
inline void launch(dim3 grid, dim3 block, const std::function<void()>& kernel) {
    gridDimension = grid;
    blockDimension = block;
    const unsigned threads = block.x * block.y * block.z;
    for (unsigned by = 0; by < grid.y; ++by) {
        for (unsigned bx = 0; bx < grid.x; ++bx) {
            std::barrier<> barrier(threads);
            blockBarrier = &barrier;
            std::vector<std::jthread> pool;
            for (unsigned t = 0; t < threads; ++t) {
                pool.emplace_back([&, t] {
                    blockIndex = dim3{bx, by, 0};
                    threadIndex = dim3{t % block.x, (t / block.x) % block.y, t / (block.x * block.y)};
                    kernel();
                    barrier.arrive_and_drop();
                });
            }
        }
    }
}
}  // namespace hostlaunch

#define threadIdx hostlaunch::threadIndex
#define blockIdx hostlaunch::blockIndex
#define gridDim hostlaunch::gridDimension
#define blockDim hostlaunch::blockDimension
#define __device__
#define __global__
#define __shared__ static
inline void __syncthreads() { hostlaunch::blockBarrier->arrive_and_wait(); }
inline double __dadd_rn(double a, double b) { return a + b; }
inline double __dmul_rn(double a, double b) { return a * b; }
