/*
 * Shares the items of a call between the caller and helper threads, and works out how many threads
 * one file may use. Run keeps its Batch on its own stack and queues a pointer to it; caller and
 * helpers both take items through RunOneItem. One mutex guards the queue, the batch counters and
 * the stop flag, and is released while a task runs.
 */
#include "imaging/work_pool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>

namespace pictavor {

namespace {

std::atomic<std::size_t> filesInFlight{0};
thread_local bool oneThreadHere = false;

}  // namespace

std::size_t CoresThisProcessMayUse() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<std::size_t>(CPU_COUNT(&set));
    }
    // hardware_concurrency may return 0 when the number is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

FileInFlight::FileInFlight() {
    filesInFlight.fetch_add(1, std::memory_order_relaxed);
}

FileInFlight::~FileInFlight() {
    filesInFlight.fetch_sub(1, std::memory_order_relaxed);
}

// The earlier value is kept so that nested guards restore it; the flag is per thread, so a guard
// must end on the thread that made it.
OneThreadHere::OneThreadHere() : before_(oneThreadHere) {
    oneThreadHere = true;
}

OneThreadHere::~OneThreadHere() {
    oneThreadHere = before_;
}

std::size_t ThreadsForOneFile() {
    if (oneThreadHere) {
        return 1;
    }
    static const std::size_t cores = CoresThisProcessMayUse();
    // With 8 cores and 3 files, others is 2 and the file gets 6 threads. The maximum keeps the
    // subtraction from wrapping when no file is counted.
    const std::size_t others =
        std::max<std::size_t>(filesInFlight.load(std::memory_order_relaxed), 1) - 1;
    return others + 1 >= cores ? 1 : cores - others;
}

WorkPool::WorkPool(std::size_t helpers) : helpers_(helpers) {}

WorkPool::~WorkPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    // Joined without the mutex, which helpers need in order to wake and see the flag.
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

WorkPool& WorkPool::Shared() {
    static WorkPool pool(CoresThisProcessMayUse() - 1);
    return pool;
}

void WorkPool::Run(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) {
        return;
    }
    Batch batch;
    batch.task = &task;
    batch.count = count;
    std::unique_lock lock(mutex_);
    if (helpers_ > 0 && count > 1 && ThreadsForOneFile() > 1) {
        StartLocked();
        queue_.push_back(&batch);
        workAvailable_.notify_all();
    }
    while (RunOneItem(batch, lock)) {
    }
    // Helpers may still be running items of this batch, which lives on this stack frame, so
    // returning earlier would leave them a dangling pointer.
    batchFinished_.wait(lock, [&] { return batch.finished == batch.count; });
    if (batch.error) {
        std::rethrow_exception(batch.error);
    }
}

void WorkPool::StartLocked() {
    if (threads_.empty()) {
        for (std::size_t i = 0; i < helpers_; ++i) {
            threads_.emplace_back([this] { HelperLoop(); });
        }
    }
}

void WorkPool::HelperLoop() {
    // Signals are for the threads of the program, which may wait for them:
    // a helper started by any thread never takes one.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock lock(mutex_);
    while (true) {
        workAvailable_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        // A batch stays at the front until its last item is handed out, so several helpers can
        // work on it together.
        RunOneItem(*queue_.front(), lock);
    }
}

// Entered and left with the lock held; the item is claimed before unlocking, so no two threads get
// the same one.
bool WorkPool::RunOneItem(Batch& batch, std::unique_lock<std::mutex>& lock) {
    if (batch.next == batch.count) {
        return false;
    }
    const std::size_t item = batch.next++;
    if (batch.next == batch.count) {
        // Nothing left to hand out: helpers move on to the next batch.
        const auto queued = std::find(queue_.begin(), queue_.end(), &batch);
        if (queued != queue_.end()) {
            queue_.erase(queued);
        }
    }
    lock.unlock();
    std::exception_ptr error;
    try {
        (*batch.task)(item);
    } catch (...) {
        // An exception leaving a helper thread would end the program, so it is kept for Run to
        // rethrow.
        error = std::current_exception();
    }
    lock.lock();
    if (error && !batch.error) {
        batch.error = error;
    }
    if (++batch.finished == batch.count) {
        // Callers share this condition variable and each checks its own batch, so all are woken.
        batchFinished_.notify_all();
    }
    return true;
}

}  // namespace pictavor
