// Guards against notifications reaching observers of another type, arriving off the main queue or out of
// order, or reaching an observer after it unsubscribed.
#include "Platform/Observation/NotificationCenter.hpp"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Dispatch/MainQueue.hpp"
#include "tests/Support/Dispatch/QueueTestSupport.hpp"

namespace kelmora {
namespace {

// The two payload types differ so that the type alone decides who is told.
struct PhotoReceived {
  std::string name;
};
struct LibraryClosed {
  int reason = 0;
};

TEST(NotificationCenter, DeliversEachNotificationTypeOnlyToItsObservers) {
  NotificationCenter center;
  std::vector<std::string> photos;
  std::vector<int> closes;
  // The returned subscription is kept in a local because letting go of it ends the observation.
  auto onPhoto = center.observe<PhotoReceived>([&](const PhotoReceived& n) { photos.push_back(n.name); });
  auto onClose = center.observe<LibraryClosed>([&](const LibraryClosed& n) { closes.push_back(n.reason); });
  center.post(PhotoReceived{"a.jpg"});
  center.post(LibraryClosed{7});
  center.post(PhotoReceived{"b.jpg"});
  EXPECT_EQ(photos, (std::vector<std::string>{"a.jpg", "b.jpg"}))
      << "a post on the main queue is delivered at once";
  EXPECT_EQ(closes, std::vector<int>{7});

  // A second center posts a type that is observed on the first. The count stays at 2, so observers
  // belong to one center and are not shared.
  NotificationCenter other;
  other.post(PhotoReceived{"elsewhere.jpg"});
  EXPECT_EQ(photos.size(), 2u);
}

TEST(NotificationCenter, PostsFromOtherThreadsArriveOnTheMainQueueInOrder) {
  NotificationCenter center;
  std::vector<std::string> names;
  bool allOnMain = true;
  auto observer = center.observe<PhotoReceived>([&](const PhotoReceived& n) {
    names.push_back(n.name);
    allOnMain = allOnMain && DispatchQueue::main().isCurrent();
  });
  // Joining at once means that the three posts are finished before names is read. It must still be
  // empty then, as posting from another thread queues the delivery instead of calling the observer
  // there.
  std::thread([&] {
    for (const char* name : {"1", "2", "3"}) {
      center.post(PhotoReceived{name});
    }
  }).join();
  EXPECT_TRUE(names.empty());
  // The test itself has to run the main queue, or the three deliveries would stay queued.
  EXPECT_TRUE(test::runMainUntil([&] { return names.size() == 3; }));
  EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(allOnMain);
}

TEST(NotificationCenter, UnsubscribingInsideACallbackIsSafe) {
  NotificationCenter center;
  std::vector<std::string> calls;
  std::optional<Subscription> second;
  // The lambda may refer to first inside its own initialiser because it runs at the first post,
  // when first is complete.
  Subscription first = center.observe<LibraryClosed>([&](const LibraryClosed&) {
    calls.push_back("first");
    first.cancel();
    second.reset();
  });
  second = center.observe<LibraryClosed>([&](const LibraryClosed&) { calls.push_back("second"); });
  // The first post logs "first", then cancels that observer and the second, which is still waiting
  // its turn. The second post finds no one, so a single entry remains.
  center.post(LibraryClosed{});
  center.post(LibraryClosed{});
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST(NotificationCenter, APostQueuedBeforeTheCentreIsDestroyedReachesNoOneAfterUnsubscribing) {
  std::vector<std::string> names;
  {
    NotificationCenter center;
    auto observer = center.observe<PhotoReceived>([&](const PhotoReceived& n) { names.push_back(n.name); });
    // At the closing brace the observer goes before the center, in reverse order of declaration,
    // while the post is still on the main queue.
    std::thread([&] { center.post(PhotoReceived{"late"}); }).join();
  }
  // The late post runs here, with center and observer gone. The vector lives outside the block so
  // that a wrong delivery would show up in it.
  MainQueue::runUntilIdle();
  EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace kelmora
