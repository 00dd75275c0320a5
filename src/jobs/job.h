#pragma once

namespace pictavor {

// A unit of work for the worker thread. A job with deleteAfterRun is posted as
// a std::unique_ptr and belongs to the processor from then on, which destroys
// it after running it or when it drops it unrun; a job without it stays its
// poster's.
class Job {
  public:
    explicit Job(bool deleteAfterRun = true) : deleteAfterRun(deleteAfterRun) {}
    virtual ~Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // The work; the base does nothing (the processor's stop job is one).
    virtual void Run() {}

    const bool deleteAfterRun;
};

}  // namespace pictavor
