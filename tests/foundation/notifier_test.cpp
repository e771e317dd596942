/*
 * Checks what happens when listeners change during a notification, and when a subscription
 * outlives the notifier it came from. The callbacks capture locals by reference, and each
 * Subscription must stay held for its listener to remain registered.
 */
#include "foundation/notifier.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quelvo {
namespace {

TEST(ChangeNotifier, ListenersRemovedDuringANotificationAreNotCalledAfterwards) {
  ChangeNotifier n;
  std::vector<int> calls;
  std::optional<Subscription> second;
  Subscription first = n.addListener([&] {
    calls.push_back(1);
    second.reset();  // removes the next listener mid-notification
  });
  second.emplace(n.addListener([&] { calls.push_back(2); }));
  std::optional<Subscription> added;
  Subscription third = n.addListener([&] {
    calls.push_back(3);
    if (!added) added.emplace(n.addListener([&] { calls.push_back(4); }));
  });
  // Listener 1 drops listener 2 before its turn, and listener 4, added by 3, waits for the next
  // pass.
  n.notifyListeners();
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
  calls.clear();
  n.notifyListeners();
  EXPECT_EQ(calls, (std::vector<int>{1, 3, 4}));
}

TEST(ChangeNotifier, ASubscriptionMayOutliveItsNotifier) {
  Subscription sub;
  {
    ValueNotifier<int> v(1);
    int seen = 0;
    sub = v.addListener([&] { seen = v.value(); });
    v.setValue(1);  // unchanged: no notification
    EXPECT_EQ(seen, 0);
    v.setValue(5);
    EXPECT_EQ(seen, 5);
  }
  sub.reset();
  EXPECT_FALSE(sub.active());
}

}  // namespace
}  // namespace quelvo
