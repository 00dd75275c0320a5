#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "jobs/job.h"
#include "jobs/side_workers.h"

namespace pictavor {

// Runs jobs one at a time on one worker thread, taken from three FIFO queues:
// priority 0 first, then 1, then 2. The priority is decided afresh before
// every job, so a priority-0 post made while a job runs is the next one run.
class JobProcessor {
  public:
    static constexpr int kPriorities = 3;

    JobProcessor() = default;
    // Stops the worker if it still runs.
    ~JobProcessor();
    JobProcessor(const JobProcessor&) = delete;
    JobProcessor& operator=(const JobProcessor&) = delete;

    // Starts the worker thread; a second call does nothing. If the thread
    // cannot be created, jobs stay queued and Stop does not wait.
    void Start();

    // Appends the job to the queue of its priority (0, 1 or 2; other values
    // are clamped to that range). Callable from any thread, also from a
    // running job. Once Stop has begun every post is refused and the job
    // dropped (destroyed if it has deleteAfterRun).
    void Post(int priority, std::unique_ptr<Job> job);
    // Posts a job the caller keeps owning (one without deleteAfterRun); it must
    // outlive its run or its removal by Clear or Stop.
    void Post(int priority, Job& job);

    // Drops every queued job; the job that is running completes, and so does
    // the work it runs beside. Removed jobs with deleteAfterRun are destroyed
    // unrun.
    void Clear();

    // Ends the worker for good: refuses further posts, drops the queued jobs
    // and waits until the running job and the work beside it have completed.
    void Stop();

    // For a running job: runs `work` on a thread beside the worker once fewer
    // than `slots` such pieces are going, and waits until then. False, with
    // `work` not run, when Clear or Stop came while waiting.
    bool RunBeside(std::function<void()> work, std::size_t slots);
    // Waits until no work run beside is going.
    void WaitBeside();

    // True between the start of Stop and the end of the processor.
    bool Stopping() const;

  private:
    // Queue entries hold ownership only for jobs with deleteAfterRun; the stop
    // job is recognised by address and never deleted.
    struct Entry {
        Job* job = nullptr;
        std::unique_ptr<Job> owned;
    };

    void Enqueue(int priority, Entry entry);
    // Empties the queues; with thenStop, also begins stopping and queues the
    // stop job, all in one locked step.
    void DropQueuedJobs(bool thenStop);
    void WorkerLoop();
    static void Release(Entry& entry);

    Job stopJob_{false};
    SideWorkers side_;
    mutable std::mutex lock_;
    std::condition_variable workChanged_;
    std::thread worker_;
    std::array<std::deque<Entry>, kPriorities> queues_;
    // Set whenever a queue changed; reset by the worker in the same locked
    // step that takes a job, so no post after a take can go unnoticed.
    bool workEvent_ = false;
    bool stopping_ = false;
};

}  // namespace pictavor
