#include "jobs/job_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pictavor {
namespace {

// Records which jobs ran and which were destroyed, in order.
class Journal {
  public:
    void Ran(const std::string& name) {
        std::lock_guard guard(lock_);
        ran_.push_back(name);
    }
    void Destroyed(const std::string& name) {
        std::lock_guard guard(lock_);
        destroyed_.push_back(name);
    }
    std::vector<std::string> ran() const {
        std::lock_guard guard(lock_);
        return ran_;
    }
    std::vector<std::string> destroyed() const {
        std::lock_guard guard(lock_);
        return destroyed_;
    }

  private:
    mutable std::mutex lock_;
    std::vector<std::string> ran_;
    std::vector<std::string> destroyed_;
};

// A one-shot signal between threads.
class Gate {
  public:
    void Open() { promise_.set_value(); }
    // False instead of hanging the test when the signal never comes; the
    // caller asserts, so a failed wait ends the test there.
    [[nodiscard]] bool Wait() const {
        return future_.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    }

  private:
    std::promise<void> promise_;
    std::shared_future<void> future_ = promise_.get_future().share();
};

class TestJob : public Job {
  public:
    TestJob(std::string name, Journal& journal, std::function<void()> work = {})
        : name_(std::move(name)), journal_(journal), work_(std::move(work)) {}
    ~TestJob() override { journal_.Destroyed(name_); }
    void Run() override {
        journal_.Ran(name_);
        if (work_) {
            work_();
        }
    }

  private:
    std::string name_;
    Journal& journal_;
    std::function<void()> work_;
};

class JobProcessorTest : public ::testing::Test {
  protected:
    std::unique_ptr<Job> MakeJob(std::string name, std::function<void()> work = {}) {
        return std::make_unique<TestJob>(std::move(name), journal_, std::move(work));
    }

    // A job that blocks the worker: `started` opens when it runs, then it
    // waits for `release`; `after` runs once released.
    std::unique_ptr<Job> MakeBlockingJob(std::string name, std::function<void()> after = {}) {
        return MakeJob(std::move(name), [this, after] {
            started_.Open();
            EXPECT_TRUE(release_.Wait()) << "never released";
            if (after) {
                after();
            }
        });
    }

    // Waits until every job posted so far at priority 2 or higher has run;
    // false when that does not happen in time.
    [[nodiscard]] bool Drain() {
        auto done = std::make_shared<Gate>();  // the job may outlive a failed wait
        processor_.Post(2, MakeJob("drain", [done] { done->Open(); }));
        return done->Wait();
    }

    Journal journal_;
    Gate started_;
    Gate release_;
    JobProcessor processor_;
};

using Names = std::vector<std::string>;

TEST_F(JobProcessorTest, PriorityZeroPostedDuringRunOvertakesWaitingJobs) {
    processor_.Start();
    processor_.Post(1, MakeBlockingJob("running"));
    ASSERT_TRUE(started_.Wait());
    processor_.Post(2, MakeJob("p2-a"));
    processor_.Post(1, MakeJob("p1-a"));
    processor_.Post(1, MakeJob("p1-b"));
    processor_.Post(2, MakeJob("p2-b"));
    processor_.Post(0, MakeJob("p0"));
    release_.Open();
    ASSERT_TRUE(Drain());
    EXPECT_EQ(journal_.ran(), (Names{"running", "p0", "p1-a", "p1-b", "p2-a", "p2-b", "drain"}));
}

TEST_F(JobProcessorTest, JobPostsFurtherJobsThatRunAfterItInPriorityOrder) {
    Gate finalRan;
    processor_.Start();
    processor_.Post(1, MakeJob("batch", [&] {
                        processor_.Post(2, MakeJob("final", [&] { finalRan.Open(); }));
                        processor_.Post(1, MakeJob("file-1"));
                        processor_.Post(1, MakeJob("file-2"));
                        processor_.Post(0, MakeJob("urgent"));
                    }));
    ASSERT_TRUE(finalRan.Wait());
    EXPECT_EQ(journal_.ran(), (Names{"batch", "urgent", "file-1", "file-2", "final"}));
}

TEST_F(JobProcessorTest, ClearDropsQueuedJobsUnrunAndLetsTheRunningJobPostAgain) {
    processor_.Start();
    processor_.Post(1, MakeBlockingJob("running", [this] { processor_.Post(1, MakeJob("late")); }));
    ASSERT_TRUE(started_.Wait());
    processor_.Post(1, MakeJob("queued-1"));
    processor_.Post(2, MakeJob("queued-2"));
    processor_.Clear();
    // The removed jobs are destroyed by Clear itself, before the running one ends.
    EXPECT_EQ(journal_.destroyed(), (Names{"queued-1", "queued-2"}));
    release_.Open();
    ASSERT_TRUE(Drain());
    EXPECT_EQ(journal_.ran(), (Names{"running", "late", "drain"}));
}

TEST_F(JobProcessorTest, ClearOnEmptyQueuesLeavesTheWorkerServing) {
    processor_.Start();
    processor_.Clear();
    processor_.Clear();
    ASSERT_TRUE(Drain());
    processor_.Clear();
    processor_.Post(1, MakeJob("after"));
    ASSERT_TRUE(Drain());
    EXPECT_EQ(journal_.ran(), (Names{"drain", "after", "drain"}));
}

TEST_F(JobProcessorTest, CallerOwnedJobRunsAndIsNotDestroyed) {
    processor_.Start();
    TestJob kept("kept", journal_);
    processor_.Post(1, kept);
    ASSERT_TRUE(Drain());
    processor_.Stop();  // every job run so far has been released
    EXPECT_EQ(journal_.ran(), (Names{"kept", "drain"}));
    EXPECT_EQ(journal_.destroyed(), (Names{"drain"}));
}

TEST_F(JobProcessorTest, StopDuringLongJobWaitsForItAndRefusesEveryPost) {
    bool refusedInsideJob = false;
    processor_.Start();
    processor_.Post(1, MakeBlockingJob("long", [&] {
                        processor_.Post(0, MakeJob("from-running-job"));
                        // A refused job is destroyed at once, inside Post.
                        const auto destroyed = journal_.destroyed();
                        refusedInsideJob =
                            !destroyed.empty() && destroyed.back() == "from-running-job";
                    }));
    ASSERT_TRUE(started_.Wait());
    processor_.Post(1, MakeJob("queued"));

    std::thread stopper([this] { processor_.Stop(); });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!processor_.Stopping() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
    }
    if (!processor_.Stopping()) {
        release_.Open();
        stopper.join();
        FAIL() << "Stop never began";
    }
    processor_.Post(0, MakeJob("from-outside"));
    const auto refusedAtOnce = journal_.destroyed();
    EXPECT_NE(std::find(refusedAtOnce.begin(), refusedAtOnce.end(), "from-outside"),
              refusedAtOnce.end());

    release_.Open();
    stopper.join();  // returns only once the long job has finished and is gone
    EXPECT_TRUE(refusedInsideJob);
    EXPECT_EQ(journal_.ran(), (Names{"long"}));
    auto destroyed = journal_.destroyed();
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(destroyed, (Names{"from-outside", "from-running-job", "long", "queued"}));
}

TEST_F(JobProcessorTest, StopWhileIdleEndsAtOnceAndLaterPostsAreDropped) {
    processor_.Start();
    processor_.Stop();
    processor_.Post(1, MakeJob("after-stop"));
    processor_.Stop();  // a second stop is harmless
    EXPECT_EQ(journal_.ran(), Names{});
    EXPECT_EQ(journal_.destroyed(), (Names{"after-stop"}));
}

TEST(JobProcessorWithoutWorker, QueuedJobsNeverRunAndStopDropsThem) {
    Journal journal;
    {
        JobProcessor processor;
        processor.Post(1, std::make_unique<TestJob>("never", journal));
        processor.Stop();
        EXPECT_EQ(journal.destroyed(), (Names{"never"}));
    }
    EXPECT_EQ(journal.ran(), Names{});
}

// Work beside the worker: never more pieces going than slots, and a Run
// that waits for a slot gives up when the queues are cleared.
TEST(SideWorkersTest, SlotsBoundThePiecesGoingAndClearStopsAWaitingRun) {
    JobProcessor processor;
    std::mutex lock;
    std::condition_variable changed;
    int going = 0;
    int most = 0;
    bool open = false;
    const auto piece = [&] {
        std::unique_lock guard(lock);
        most = std::max(most, ++going);
        changed.notify_all();
        changed.wait(guard, [&] { return open; });
        --going;
    };
    ASSERT_TRUE(processor.RunBeside(piece, 2));
    ASSERT_TRUE(processor.RunBeside(piece, 2));
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return going == 2; }));
    }
    // Both slots are taken: a third piece waits, until Clear sends it away.
    std::future<bool> third =
        std::async(std::launch::async, [&] { return processor.RunBeside(piece, 2); });
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    processor.Clear();
    ASSERT_EQ(third.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(third.get());
    {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
    processor.WaitBeside();
    EXPECT_EQ(going, 0);
    EXPECT_EQ(most, 2);
    // Once they are done, slots are free again.
    EXPECT_TRUE(processor.RunBeside(piece, 2));
    processor.Stop();
    EXPECT_EQ(going, 0);
}

}  // namespace
}  // namespace pictavor
