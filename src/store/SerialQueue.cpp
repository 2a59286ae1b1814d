/*
 * Passes tasks from callers to one worker thread under a shared mutex, counting queued and
 * finished ones so drain knows when to return.
 */
#include "store/SerialQueue.h"

#include <pthread.h>

namespace varno {

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label))
{
    thread_ = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ++queued_;
    }
    wake_.notify_one();
}

void SerialQueue::drain()
{
    std::unique_lock lock(mutex_);
    // Fixed at the time of the call, so later tasks do not prolong the wait. A task must not call
    // drain, as it would wait for itself.
    const unsigned long long target = queued_;
    idle_.wait(lock, [&] { return done_ >= target; });
}

void SerialQueue::run()
{
    // Linux keeps 15 characters of a thread name.
    pthread_setname_np(pthread_self(), label_.substr(0, 15).c_str());
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty())
            return; // stopping and nothing left
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        // Released while the task runs, so other threads and the task itself can queue more.
        lock.unlock();
        task();
        lock.lock();
        ++done_;
        idle_.notify_all();
    }
}

} // namespace varno
