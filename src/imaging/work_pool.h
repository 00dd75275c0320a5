#pragma once

// A small fixed set of threads that share the work of one call among the
// cores this process may use. The caller works too, and the call returns when
// every item is done, so a user of the pool sees one synchronous step: the
// order of whatever happens around it does not change. Threads start on the
// first call that has more than one item and live until the program ends.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pictavor {

// The cores in this process's CPU affinity mask (at least 1).
std::size_t CoresThisProcessMayUse();

// Counts the files being converted at once while it lives (one per file, on
// the thread that converts it), so that work inside one file leaves the cores
// to the other files.
class FileInFlight {
  public:
    FileInFlight();
    ~FileInFlight();
    FileInFlight(const FileInFlight&) = delete;
    FileInFlight& operator=(const FileInFlight&) = delete;
};

// While it lives, ThreadsForOneFile() is 1 on the thread that made it: for
// work whose result must not depend on the cores, since some encoders (aom)
// code a little differently on more threads.
class OneThreadHere {
  public:
    OneThreadHere();
    ~OneThreadHere();
    OneThreadHere(const OneThreadHere&) = delete;
    OneThreadHere& operator=(const OneThreadHere&) = delete;

  private:
    bool before_;
};

// How many threads the work of one file may use now: its own thread plus the
// cores that the other files in flight leave idle; at least 1. Codecs pass it
// to their libraries' thread settings.
std::size_t ThreadsForOneFile();

class WorkPool {
  public:
    // `helpers` threads besides the calling one.
    explicit WorkPool(std::size_t helpers);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // The pool of the whole program: one helper fewer than the cores in this
    // process's CPU affinity mask.
    static WorkPool& Shared();

    // How many items can run at once: the helpers and the caller.
    std::size_t Width() const { return helpers_ + 1; }

    // Runs task(0) ... task(count - 1), each once, on the helpers and the
    // calling thread, and returns when all have finished. While every core has
    // a file of its own (ThreadsForOneFile() == 1) the caller runs them alone. Calls from several
    // threads at once are served in turn. The first exception a task throws
    // is thrown again here, after the other items have finished.
    void Run(std::size_t count, const std::function<void(std::size_t)>& task);

  private:
    struct Batch {
        const std::function<void(std::size_t)>* task = nullptr;
        std::size_t count = 0;
        std::size_t next = 0;
        std::size_t finished = 0;
        std::exception_ptr error;
    };

    void StartLocked();
    void HelperLoop();
    // Takes the next item of `batch` and runs it; false when none is left.
    bool RunOneItem(Batch& batch, std::unique_lock<std::mutex>& lock);

    const std::size_t helpers_;
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable batchFinished_;
    std::deque<Batch*> queue_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace pictavor
