// Guards against published values that deliver the wrong sequence, call a cancelled subscriber, hand a
// subscriber a value that changes under it, or accept changes off the main queue.
#include "Platform/Observation/Published.hpp"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Observation/ObservableObject.hpp"
#include "Platform/Observation/PublishedWrite.hpp"

namespace kelmora {
namespace {

// The expected list holds what the subscriber sees before it cancels, with or without the value
// current at subscription.
struct SkipCase {
  bool skipFirst;
  std::vector<int> expected;
};

class PublishedSkipTest : public ::testing::TestWithParam<SkipCase> {};

TEST_P(PublishedSkipTest, DeliversTheCurrentValueUnlessSkippedThenEveryChange) {
  Published<int> value(0);
  std::vector<int> seen;
  // Subscribing delivers the current 0 at once unless skipFirst is set. Then set(1) and the
  // assignment of 2 each deliver, giving {0, 1, 2} or {1, 2}.
  auto subscription =
      value.subscribe([&](const int& v) { seen.push_back(v); }, {.skipFirst = GetParam().skipFirst});
  value.set(1);
  value = 2;
  subscription.cancel();
  // The 3 comes after the cancel, so it is missing from seen, yet it is stored, as the last check
  // shows.
  value.set(3);
  EXPECT_EQ(seen, GetParam().expected);
  EXPECT_EQ(*value, 3);
}

INSTANTIATE_TEST_SUITE_P(Published, PublishedSkipTest,
                         ::testing::Values(SkipCase{false, {0, 1, 2}}, SkipCase{true, {1, 2}}),
                         [](const auto& info) {
                           return std::string(info.param.skipFirst ? "SkipFirst" : "All");
                         });

TEST(Published, CancellingDuringDeliveryStopsThatSubscriberAtOnce) {
  Published<int> value(0);
  std::vector<std::string> calls;
  // Both subscriptions are declared before the callback that captures them by reference. The
  // second is filled in later, so it comes after the first in delivery order.
  std::optional<Subscription> second;
  Subscription first;
  first = value.subscribe(
      [&](const int& v) {
        calls.push_back("first " + std::to_string(v));
        if (v == 1) {
          second.reset();  // cancels a subscriber still waiting in this delivery
        }
        if (v == 2) {
          first.cancel();  // its own subscription, from inside its callback
        }
      },
      {.skipFirst = true});
  second = value.subscribe([&](const int& v) { calls.push_back("second " + std::to_string(v)); },
                           {.skipFirst = true});
  // set(1) logs "first 1" and drops the second subscriber before its turn. set(2) logs "first 2"
  // and ends the first, so set(3) reaches no one.
  value.set(1);
  value.set(2);
  value.set(3);
  EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "first 2"}));
}

TEST(Published, ASubscriberAddedDuringDeliveryGetsTheValueOnce) {
  Published<int> value(0);
  std::vector<int> late;
  std::optional<Subscription> lateSubscription;
  auto first = value.subscribe(
      [&](const int& v) {
        // Subscribing once is enough. The new subscriber gets 5 straight away as the current
        // value, and the delivery in progress must not hand it 5 again, or late would read {5, 5,
        // 6}.
        if (!lateSubscription) {
          lateSubscription = value.subscribe([&](const int& seen) { late.push_back(seen); });
        }
        (void)v;
      },
      {.skipFirst = true});
  value.set(5);
  value.set(6);
  EXPECT_EQ(late, (std::vector<int>{5, 6}));
}

TEST(Published, ADeliveredValueStaysIntactWhenASubscriberSetsANewOne) {
  Published<std::vector<int>> values(std::vector<int>{});
  std::vector<int> outer;
  int depth = 0;
  auto subscription = values.subscribe(
      [&](const std::vector<int>& current) {
        // A set inside the callback calls the same callback again. The depth counter lets just the
        // outermost call loop, since otherwise each nested delivery would set again without end.
        if (++depth == 1) {
          for (int element : current) {
            outer.push_back(element);
            // If this overwrote the delivered vector, the loop would go on through freed memory or
            // read nines. Instead it still reads 1, 2, 3 and makes three nested sets.
            values.set(std::vector<int>(1000, 9));  // re-entrant set while `current` is being read
          }
        }
        --depth;
      },
      {.skipFirst = true});
  values.set({1, 2, 3});
  EXPECT_EQ(outer, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(values->size(), 1000u);
}

// A change in place keeps the stored array (no copy of a large value) and is told as a set is; inside a
// delivery, where the subscriber still reads the value it was handed, it changes a copy instead.
TEST(Published, AChangeInPlaceIsToldAsASetAndLeavesADeliveredValueIntact) {
  Published<std::vector<int>> values(std::vector<int>{1, 2, 3});
  std::vector<std::vector<int>> seen;
  std::vector<int> readDuringNestedChange;
  auto subscription = values.subscribe(
      [&](const std::vector<int>& current) {
        seen.push_back(current);
        // The nested change sets the front to 20, which no longer matches 10, so the recursion
        // stops after one level.
        if (current.front() == 10) {
          values.updateInPlace([](std::vector<int>& all) { all.front() = 20; });
          readDuringNestedChange = current;
        }
      },
      {.skipFirst = true});
  // The address of the elements is taken before the change. The same address afterwards shows that
  // the array was edited in place and not replaced by a copy.
  const int* stored = values->data();
  values.updateInPlace([](std::vector<int>& all) { all[1] = 5; });
  EXPECT_EQ(values->data(), stored);
  values.updateInPlace([](std::vector<int>& all) { all.front() = 10; });
  // The outer callback still reads 10 in front after the nested change has stored 20.
  EXPECT_EQ(readDuringNestedChange, (std::vector<int>{10, 5, 3}));
  EXPECT_EQ(seen, (std::vector<std::vector<int>>{{1, 5, 3}, {10, 5, 3}, {20, 5, 3}}));
  EXPECT_EQ(*values, (std::vector<int>{20, 5, 3}));
}

TEST(Published, ASubscriptionMayOutliveItsValue) {
  Subscription subscription;
  {
    Published<int> value(1);
    // The value is destroyed at the end of this block while the subscription lives on, so the
    // cancel below must not reach back into it.
    subscription = value.subscribe([](const int&) {});
  }
  subscription.cancel();
  EXPECT_FALSE(subscription.isActive());
}

// The base class is constructed before the members, so each field can be given *this as the owner
// to notify.
struct Model : ObservableObject {
  Published<std::string> title{*this, "untitled"};
  Published<int> count{*this, 0};
};

TEST(ObservableObject, WillChangeIsSentForEveryPublishedSetWithTheNewValueStored) {
  Model model;
  std::vector<std::string> seen;
  // The callback reads both fields back from the model, so each entry shows what was stored when
  // the signal came.
  auto subscription = model.objectWillChange().subscribe(
      [&] { seen.push_back(model.title.value() + "/" + std::to_string(model.count.value())); });
  model.title.set("shoot");
  // The function edits the count from 0 to 2 and is told once, adding "shoot/2" after "shoot/0".
  model.count.update([](int& count) { count += 2; });
  EXPECT_EQ(seen, (std::vector<std::string>{"shoot/0", "shoot/2"}));
}

TEST(PublishedDeathTest, SettingOrSubscribingOffTheMainQueueAborts) {
  // The threadsafe style runs the death statement in a freshly started test process instead of
  // continuing from a plain fork, which matters because the statements start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Published<int> value(0);
  // The abort happens in the child process, so this one carries on. The text is matched against
  // what the child wrote to stderr.
  EXPECT_DEATH(std::thread([&] { value.set(1); }).join(), "Published::set must run on queue main");
  EXPECT_DEATH(std::thread([&] { auto s = value.subscribe([](const int&) {}); }).join(),
               "Published::subscribe");
}

TEST(PublishedWrite, AnEqualValueIsNotWrittenAndTellsNoOne) {
  ObservableObject owner;
  Published<std::optional<std::string>> value(owner, std::string("a"));
  int changes = 0, willChange = 0;
  // Skipping the first delivery keeps the initial "a" out of the count, so changes counts writes
  // alone.
  auto subscription = value.subscribe([&](const auto&) { ++changes; }, {.skipFirst = true});
  auto ownerSubscription = owner.objectWillChange().subscribe([&] { ++willChange; });
  // Of the four calls, "a" onto "a" and empty onto empty return false and tell no one. "a" to
  // empty and empty to "b" are written, which gives 2 for the value's subscriber and 2 for the
  // owner's.
  EXPECT_FALSE(PublishedWrite::setIfChanged(value, std::string("a")));
  EXPECT_TRUE(PublishedWrite::setIfChanged(value, std::nullopt));
  EXPECT_FALSE(PublishedWrite::setIfChanged(value, std::nullopt));
  EXPECT_TRUE(PublishedWrite::setIfChanged(value, std::string("b")));
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(willChange, 2);
  EXPECT_EQ(*value, std::optional<std::string>("b"));
}

}  // namespace
}  // namespace kelmora
