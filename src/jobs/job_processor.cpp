#include "jobs/job_processor.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace pictavor {

JobProcessor::~JobProcessor() {
    Stop();
    if (worker_.joinable()) {
        worker_.detach();
    }
}

void JobProcessor::Start() {
    if (worker_.joinable()) {
        return;
    }
    try {
        worker_ = std::thread([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        // Without a worker, jobs stay queued; Stop then has nothing to wait for.
    }
}

void JobProcessor::Post(int priority, std::unique_ptr<Job> job) {
    if (!job) {
        return;
    }
    Job* raw = job.get();
    Enqueue(priority, Entry{raw, std::move(job)});
}

void JobProcessor::Post(int priority, Job& job) {
    Enqueue(priority, Entry{&job, nullptr});
}

void JobProcessor::Enqueue(int priority, Entry entry) {
    std::unique_lock guard(lock_);
    if (stopping_) {
        guard.unlock();
        // A refused job is destroyed outside the lock: its destructor may be
        // arbitrary code.
        Release(entry);
        return;
    }
    queues_[static_cast<std::size_t>(std::clamp(priority, 0, kPriorities - 1))].push_back(
        std::move(entry));
    workEvent_ = true;
    workChanged_.notify_one();
}

void JobProcessor::Clear() {
    DropQueuedJobs(/*thenStop=*/false);
    side_.Interrupt();
}

bool JobProcessor::RunBeside(std::function<void()> work, std::size_t slots) {
    return side_.Run(std::move(work), slots);
}

void JobProcessor::WaitBeside() {
    side_.WaitIdle();
}

void JobProcessor::DropQueuedJobs(bool thenStop) {
    std::array<std::deque<Entry>, kPriorities> removed;
    {
        std::lock_guard guard(lock_);
        if (thenStop) {
            if (stopping_) {
                return;
            }
            // In the same locked step as the emptying, so the worker cannot
            // take a queued job once Stop has begun.
            stopping_ = true;
        }
        removed.swap(queues_);
        if (thenStop) {
            queues_[0].push_back(Entry{&stopJob_, nullptr});
        }
        workEvent_ = true;
        workChanged_.notify_one();
    }
    // Destroyed outside the lock: a job's destructor may be arbitrary code.
    for (auto& queue : removed) {
        for (auto& entry : queue) {
            Release(entry);
        }
    }
}

void JobProcessor::Stop() {
    DropQueuedJobs(/*thenStop=*/true);
    side_.Interrupt();
    if (!worker_.joinable()) {
        Clear();  // no worker will ever take the stop job
    } else if (worker_.get_id() != std::this_thread::get_id()) {
        worker_.join();
        side_.Stop();
    }
    // A job that stops its own processor cannot wait for itself; its loop
    // still ends when the stop job is taken, and the destructor lets it go.
}

bool JobProcessor::Stopping() const {
    std::lock_guard guard(lock_);
    return stopping_;
}

void JobProcessor::Release(Entry& entry) {
    entry.owned.reset();
    entry.job = nullptr;
}

void JobProcessor::WorkerLoop() {
    for (;;) {
        Entry entry;
        {
            std::unique_lock guard(lock_);
            for (auto& queue : queues_) {
                if (!queue.empty()) {
                    entry = std::move(queue.front());
                    queue.pop_front();
                    break;
                }
            }
            workEvent_ = false;
            if (entry.job == nullptr) {
                // Any post or clear after the take sets the event under this
                // lock, so the wait cannot miss it.
                workChanged_.wait(guard, [this] { return workEvent_; });
                continue;
            }
        }
        entry.job->Run();
        if (entry.job == &stopJob_) {
            return;
        }
        Release(entry);
    }
}

}  // namespace pictavor
