#include "worker_pool.h"

#include "ptx/engine.h"

namespace ptx {

WorkerPool& WorkerPool::instance() {
    static WorkerPool pool;
    return pool;
}

WorkerPool::WorkerPool() {
    unsigned hc = std::thread::hardware_concurrency();
    size_ = hc ? hc : 1;
}

WorkerPool::~WorkerPool() { stopThreads(); }

void WorkerPool::stopThreads() {
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    stop_ = false;
}

void WorkerPool::setSize(unsigned workers) {
    std::lock_guard<std::mutex> r(runMutex_);
    stopThreads();
    std::lock_guard<std::mutex> g(m_);
    size_ = workers ? workers : 1;
}

unsigned WorkerPool::size() const {
    std::lock_guard<std::mutex> g(m_);
    return size_;
}

void WorkerPool::loop(unsigned index) {
    unsigned long seen = 0;
    for (;;) {
        const std::function<void(unsigned)>* job;
        {
            std::unique_lock<std::mutex> g(m_);
            wake_.wait(g, [&] { return stop_ || (generation_ != seen && index < wanted_); });
            if (stop_) return;
            seen = generation_;
            job = job_;
        }
        (*job)(index + 1);
        {
            std::lock_guard<std::mutex> g(m_);
            if (--remaining_ == 0) done_.notify_all();
        }
    }
}

void WorkerPool::start(unsigned helpers, const std::function<void(unsigned)>* job) {
    {
        std::lock_guard<std::mutex> g(m_);
        if (helpers + 1 > size_) helpers = size_ - 1;
        if (helpers == 0) return;
        while (threads_.size() + 1 < size_) {
            unsigned idx = unsigned(threads_.size());
            threads_.emplace_back([this, idx] { loop(idx); });
        }
        job_ = job;
        wanted_ = helpers;
        remaining_ = helpers;
        ++generation_;
    }
    wake_.notify_all();
}

void WorkerPool::finish() {
    std::unique_lock<std::mutex> g(m_);
    done_.wait(g, [&] { return remaining_ == 0; });
    job_ = nullptr;
    wanted_ = 0;
}

void setWorkerCount(unsigned count) { WorkerPool::instance().setSize(count); }
unsigned workerCount() { return WorkerPool::instance().size(); }

}  // namespace ptx
