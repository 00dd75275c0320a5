/*
 * Runs queued work on threads that are added on demand, with one mutex guarding all shared state.
 * Run waits for a slot, counts the work in `going_` and queues it; ThreadLoop takes it, runs it
 * unlocked and lowers the count. Waiters for slots, for work and for idleness share one condition
 * variable, hence notify_all throughout.
 */
#include "jobs/side_workers.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace pictavor {

SideWorkers::~SideWorkers() {
    Stop();
}

bool SideWorkers::Run(std::function<void()> work, std::size_t slots) {
    std::unique_lock guard(lock_);
    // Comparing against this snapshot makes an interrupt end only the calls already waiting; a
    // later Run starts afresh with no flag to reset.
    const std::uint64_t interrupts = interrupts_;
    changed_.wait(guard, [&] {
        // A `slots` of 0 counts as 1, as otherwise the wait for a free slot could never succeed.
        return stopping_ || interrupts_ != interrupts || going_ < std::max<std::size_t>(slots, 1);
    });
    if (stopping_ || interrupts_ != interrupts) {
        return false;
    }
    // Every idle thread may already be promised to queued work.
    if (queue_.size() >= idleThreads_) {
        try {
            threads_.emplace_back([this] { ThreadLoop(); });
        } catch (const std::system_error&) {
            // If other threads exist, the work is queued for one of them instead.
            if (threads_.empty()) {
                // No thread at all: the work runs here, still once.
                ++going_;
                guard.unlock();
                work();
                guard.lock();
                --going_;
                changed_.notify_all();
                return true;
            }
        }
    }
    queue_.push_back(std::move(work));
    ++going_;
    changed_.notify_all();
    return true;
}

void SideWorkers::Interrupt() {
    std::lock_guard guard(lock_);
    ++interrupts_;
    changed_.notify_all();
}

void SideWorkers::WaitIdle() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return going_ == 0; });
}

void SideWorkers::Stop() {
    std::vector<std::thread> threads;
    {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return going_ == 0; });
        stopping_ = true;
        changed_.notify_all();
        // The threads are taken out under the lock but joined outside it, because ThreadLoop needs
        // the lock to see `stopping_` and return.
        threads.swap(threads_);
    }
    for (std::thread& thread : threads) {
        if (thread.get_id() != std::this_thread::get_id()) {
            thread.join();
        } else {
            thread.detach();
        }
    }
}

void SideWorkers::ThreadLoop() {
    // Signals belong to the program's own threads, which may wait for them.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock guard(lock_);
    for (;;) {
        ++idleThreads_;
        changed_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
        --idleThreads_;
        if (queue_.empty()) {
            return;  // stopping, nothing left
        }
        std::function<void()> work = std::move(queue_.front());
        queue_.pop_front();
        guard.unlock();
        work();
        work = nullptr;  // what the work holds goes before it counts as done
        guard.lock();
        --going_;
        changed_.notify_all();
    }
}

}  // namespace pictavor
