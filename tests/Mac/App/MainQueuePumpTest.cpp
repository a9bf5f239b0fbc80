// Guards against main-queue work that never runs in the application because the Qt event loop is not
// woken for it.
#include "Mac/App/MainQueuePump.hpp"

#include <atomic>
#include <thread>

#include <QTest>

#include <gtest/gtest.h>

#include "Platform/Dispatch/DispatchQueue.hpp"

namespace kelmora {
namespace {

using namespace std::chrono_literals;
constexpr int kTimeoutMs = 5000;

TEST(MainQueuePump, TheEventLoopRunsWorkPostedFromAnotherThreadAndDelayedWork) {
  MainQueuePump pump;
  bool ranOnMain = false;
  bool delayedRan = false;
  std::thread([&] {
    DispatchQueue::main().async([&] { ranOnMain = DispatchQueue::main().isCurrent(); });
    DispatchQueue::main().asyncAfter(10ms, [&] { delayedRan = true; });
  }).join();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ranOnMain; }, kTimeoutMs));
  EXPECT_TRUE(QTest::qWaitFor([&] { return delayedRan; }, kTimeoutMs));
}

TEST(MainQueuePump, WorkPostedBeforeThePumpExistsRunsOnceItIsCreated) {
  bool ran = false;
  DispatchQueue::main().async([&] { ran = true; });
  MainQueuePump pump;
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, kTimeoutMs));
}

}  // namespace
}  // namespace kelmora
