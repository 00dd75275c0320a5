#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pictavor {

// Threads beside a job processor's worker, on which a job can run pieces of
// work at the same time (the files of a batch). Threads are made as needed
// and kept until Stop.
class SideWorkers {
  public:
    SideWorkers() = default;
    // Stops and joins the threads.
    ~SideWorkers();
    SideWorkers(const SideWorkers&) = delete;
    SideWorkers& operator=(const SideWorkers&) = delete;

    // Runs `work` on a side thread once fewer than `slots` pieces are going,
    // waiting until then. False, with `work` not run, when Interrupt or Stop
    // came while waiting.
    bool Run(std::function<void()> work, std::size_t slots);

    // Wakes every Run that waits for a slot and makes it return false.
    void Interrupt();

    // Waits until no piece of work is going.
    void WaitIdle();

    // Lets the pieces going finish, then ends the threads; Run refuses work
    // from then on.
    void Stop();

  private:
    void ThreadLoop();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t going_ = 0;  // queued or running
    std::size_t idleThreads_ = 0;
    std::uint64_t interrupts_ = 0;
    bool stopping_ = false;
};

}  // namespace pictavor
