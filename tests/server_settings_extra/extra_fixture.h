#pragma once
// The server settings fixture with a way to put one card on its own route, and scripted reads
// and writes whose answers a test queues (the last one repeats).
#include <deque>
#include <string>
#include <vector>

#include "server_settings/server_settings_fixture.h"
#include "utils/my_navigator.h"
#include "widgets/controls.h"
#include "widgets/scroll.h"

namespace quelvo::testing {

template <class T>
struct Script {
  std::deque<DataOrFailure<T>> replies;  // the last one repeats
  int reads = 0;
  int writes = 0;
  int reconnects = 0;
  int readsAtReconnect = -1;
  std::vector<MonoTime> readAt;                     // on the scheduler's clock
  std::optional<Completer<DataOrFailure<T>>> hold;  // set: the next read waits for it

  void answer(T value) { replies.push_back(DataOrFailure<T>::data(std::move(value))); }
  void fail(std::string message = "offline") {
    replies.push_back(DataOrFailure<T>::expected(UserText::of(std::move(message))));
  }
  DataOrFailure<T> next() {
    DataOrFailure<T> r = replies.front();
    if (replies.size() > 1) replies.pop_front();
    return r;
  }
};

template <class T>
Task<DataOrFailure<T>> scriptedRead(Script<T>* s) {
  ++s->reads;
  s->readAt.push_back(scheduler().now());
  if (s->hold) {
    Task<DataOrFailure<T>> waiting = s->hold->future();
    s->hold.reset();
    co_return co_await waiting;
  }
  co_return s->next();
}

template <class T>
Task<bool> scriptedReconnect(Script<T>* s) {
  ++s->reconnects;
  s->readsAtReconnect = s->reads;
  co_return true;
}

class ExtraTest : public ServerSettingsTest {
 protected:
  // Pushes a route that shows only `card`.
  void mount(Widget card) {
    cardRoute = MyNavigator::pushToRightRaw(
        *home, "card", ScrollView({.padding = EdgeInsets::all(16), .child = card}));
    settle();
  }
  void pop() {
    navigatorOf(*home)->pop();
    settle();
  }
  // Fake time in steps, letting each step's continuations run.
  void advance(Duration d) {
    tester.pump(d);
    clock.runUntilIdle();
    tester.pump();
  }
  // The value of the switch at key, and whether it can be used.
  bool switchOn(const std::string& key) {
    Element* e = tester.find(Key(key));
    EXPECT_NE(e, nullptr) << key;
    auto* w = e ? dynamic_cast<const SwitchWidget*>(e->widget().get()) : nullptr;
    return w && w->o.value;
  }
  bool switchUsable(const std::string& key) {
    Element* e = tester.find(Key(key));
    auto* w = e ? dynamic_cast<const SwitchWidget*>(e->widget().get()) : nullptr;
    return w && w->o.onChanged;
  }
  Task<std::any> cardRoute;
};

}  // namespace quelvo::testing
