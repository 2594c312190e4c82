// A pool of worker threads that run the blocks of launches.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ptx {

class WorkerPool {
public:
    static WorkerPool& instance();

    // Runs job(k) for k in [0, parallelism) on the calling thread and pool threads; returns when
    // every call has returned. One job at a time.
    void run(unsigned parallelism, const std::function<void(unsigned)>& job);

    void setSize(unsigned workers);
    unsigned size() const;

    ~WorkerPool();

private:
    WorkerPool();
    void loop(unsigned index);
    void stopThreads();

    std::mutex runMutex_;
    mutable std::mutex m_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(unsigned)>* job_ = nullptr;
    unsigned size_ = 1;
    unsigned wanted_ = 0;      // pool threads taking part in the current job
    unsigned remaining_ = 0;   // pool threads still running it
    unsigned long generation_ = 0;
    bool stop_ = false;
};

}  // namespace ptx
