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

    // One launch at a time holds the pool.
    std::unique_lock<std::mutex> acquire() { return std::unique_lock<std::mutex>(runMutex_); }

    // With the pool acquired: starts job(k) for k in [1, helpers] on pool threads and returns.
    // The job must outlive finish().
    void start(unsigned helpers, const std::function<void(unsigned)>* job);
    // Waits until every started job has returned.
    void finish();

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
