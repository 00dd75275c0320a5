// The work pool: every item once, callers from several threads at once, a
// task's exception reaching its caller, and PNG saves sharing it.

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "imaging/codecs/png_encoder.h"
#include "imaging/work_pool.h"

namespace pictavor {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(WorkPool, RunsEveryItemOnceForCallersOnSeveralThreads) {
    WorkPool pool(3);
    constexpr std::size_t kItems = 500;
    std::vector<std::vector<std::atomic<int>>> runs(4);
    std::vector<std::thread> callers;
    for (auto& counts : runs) {
        counts = std::vector<std::atomic<int>>(kItems);
        callers.emplace_back([&pool, &counts] {
            pool.Run(kItems, [&counts](std::size_t item) { ++counts[item]; });
            // Run returns only when all its items have finished.
            for (const auto& count : counts) {
                EXPECT_EQ(count.load(), 1);
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
}

TEST(WorkPool, ThrowsATaskExceptionToTheCallerAfterTheOtherItems) {
    for (const std::size_t helpers : {0u, 2u}) {
        WorkPool pool(helpers);
        std::atomic<int> finished{0};
        EXPECT_THROW(pool.Run(50,
                              [&finished](std::size_t item) {
                                  if (item == 7) {
                                      throw std::runtime_error("item 7");
                                  }
                                  ++finished;
                              }),
                     std::runtime_error)
            << helpers;
        EXPECT_EQ(finished.load(), 49) << helpers;
        // The pool still serves calls after a failed one.
        std::atomic<int> again{0};
        pool.Run(10, [&again](std::size_t) { ++again; });
        EXPECT_EQ(again.load(), 10) << helpers;
    }
}

// The shared pool follows the cores this process may use, not those of the
// machine: limited to one core, it adds no thread.
TEST(WorkPool, SharedPoolIsSizedByTheProcessAffinity) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) {
        ++first;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::size_t width = WorkPool::Shared().Width();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(width, 1u);
}

// The PNG encoder's stripes from several saves at once share the pool: each
// file comes out as it does alone.
TEST(WorkPool, PngEncodersOnSeveralThreadsEachGetTheirOwnStream) {
    std::vector<Image> images(3);
    std::vector<Bytes> alone(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        images[i].Create(300 + static_cast<std::int32_t>(i), 200, 24);
        for (std::int32_t row = 0; row < 200; ++row) {
            for (std::int32_t x = 0; x < 900; ++x) {
                images[i].GetBits(row)[x] = static_cast<std::uint8_t>((x * x + row * 7 + i) >> 3);
            }
        }
        ASSERT_EQ(EncodePng(images[i], alone[i], {4096}), ImageStatus::kOk);
    }
    std::vector<Bytes> together(images.size());
    std::vector<std::thread> savers;
    for (std::size_t i = 0; i < images.size(); ++i) {
        savers.emplace_back([&, i] { EncodePng(images[i], together[i], {4096}); });
    }
    for (std::thread& saver : savers) {
        saver.join();
    }
    EXPECT_EQ(together, alone);
}

}  // namespace
}  // namespace pictavor
