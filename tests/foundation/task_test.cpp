/*
 * Exercises coroutine tasks together with the timers, completers, timeouts, task-local values and
 * call joining built around them. Most tests install a ScopedFakeScheduler first, start coroutines
 * that run up to their first suspension, then move time with advance or drain ready work with
 * runUntilIdle before reading results. Locals passed by reference must outlive the coroutines that
 * use them. The uncaught-exception handler is shared by the process, so tests that replace it put
 * the previous one back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/context.h"
#include "foundation/lifetime.h"
#include "foundation/scheduler.h"
#include "foundation/single_flight.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// The counter is used again after the sleep, so it must outlive the task. Starting at 0 the result
// is 2; a second run on the same counter gives 4.
Task<int> countThenWait(int& counter, Duration d) {
  ++counter;  // runs before the call returns
  co_await sleep(d);
  ++counter;
  co_return counter;
}

TEST(Task, RunsItsSynchronousPrefixBeforeTheCallReturns) {
  ScopedFakeScheduler clock;
  int counter = 0;
  auto t = countThenWait(counter, 100ms);
  EXPECT_EQ(counter, 1);
  EXPECT_FALSE(t.done());
  clock.advance(99ms);
  EXPECT_FALSE(t.done());
  clock.advance(1ms);
  ASSERT_TRUE(t.done());
  EXPECT_EQ(t.get(), 2);
}

TEST(Scheduler, FiresTimersInTimeOrderUnderAdvance) {
  ScopedFakeScheduler clock;
  std::vector<std::string> fired;
  scheduler().after(300ms, [&] { fired.push_back("c@300"); });
  scheduler().after(100ms, [&] {
    fired.push_back("a@100");
    // Set while advance is already running: 100 + 50 falls due at 150, so it must fire within the
    // same advance and ahead of the timer at 300.
    scheduler().after(50ms, [&] { fired.push_back("b@150"); });
  });
  auto cancelled = scheduler().after(200ms, [&] { fired.push_back("never"); });
  cancelled.cancel();
  int ticks = 0;
  auto tick = scheduler().periodic(120ms, [&] { ++ticks; });
  clock.advance(400ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"a@100", "b@150", "c@300"}));
  // Periods of 120 fall due at 120, 240 and 360 within the 400 advanced.
  EXPECT_EQ(ticks, 3);
  tick.cancel();
  clock.advance(1000ms);
  EXPECT_EQ(ticks, 3);
}

TEST(Scheduler, WallClockCanJumpApartFromMonotonicTime) {
  ScopedFakeScheduler clock;
  const auto mono0 = clock.now();
  const auto wall0 = clock.wallNow();
  clock.jumpWallClock(-std::chrono::hours(2));
  clock.advance(1s);
  EXPECT_EQ(clock.now() - mono0, 1s);
  // The wall clock went back two hours and then forward with the advance, a net change of -7199
  // seconds, while monotonic time saw only the one second.
  EXPECT_EQ(clock.wallNow() - wall0, 1s - std::chrono::hours(2));
}

// The task handle is taken by value, so the coroutine frame keeps the shared result alive while it
// waits.
Task<void> awaitAndCount(Task<int> shared, std::vector<int>& seen) {
  seen.push_back(co_await shared);
}

TEST(Task, ASharedResultResumesEveryAwaiterOnce) {
  ScopedFakeScheduler clock;
  Completer<int> result;
  std::vector<int> seen;
  auto a = awaitAndCount(result.future(), seen);
  auto b = awaitAndCount(result.future(), seen);
  auto c = awaitAndCount(result.future(), seen);
  clock.runUntilIdle();
  // All three awaiters are suspended here; draining the scheduler alone must not resume them.
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(result.complete(7));
  EXPECT_FALSE(result.complete(8));  // later completions are ignored
  clock.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<int>{7, 7, 7}));
  EXPECT_TRUE(a.done() && b.done() && c.done());
}

TEST(Task, WithTimeoutAnswersAtItsLimitWhileTheInnerTaskGoesOn) {
  ScopedFakeScheduler clock;
  int counter = 0;
  auto inner = countThenWait(counter, 5s);
  auto limited = withTimeout(inner, 2s);
  clock.advance(1999ms);
  EXPECT_FALSE(limited.done());
  clock.advance(1ms);
  ASSERT_TRUE(limited.done());
  // An empty optional means the limit passed first.
  EXPECT_FALSE(limited.get().has_value());
  EXPECT_FALSE(inner.done());
  // 2s + 3s reaches the inner task's own 5s, which shows that the timeout did not stop it.
  clock.advance(3s);
  EXPECT_TRUE(inner.done());
  EXPECT_EQ(counter, 2);

  // The counter already stands at 2, so this run takes it to 3 at once and to 4 after the sleep.
  auto quick = withTimeout(countThenWait(counter, 10ms), 2s);
  clock.advance(10ms);
  ASSERT_TRUE(quick.done());
  EXPECT_EQ(quick.get(), 4);
}

// The handler is a plain function and cannot capture, so it reaches the test's vector through this
// pointer. Set it before installing the handler, and keep the vector alive until the handler is
// replaced.
std::vector<std::string>* capturedTags = nullptr;
void captureHandler(std::exception_ptr e, std::string_view tag) {
  try {
    // Rethrowing is how the handler gets at the text; the entry becomes tag:text, such as
    // refresh:boom.
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    capturedTags->push_back(std::string(tag) + ":" + ex.what());
  } catch (const BrokenPromise& ex) {
    capturedTags->push_back(std::string(tag) + ":" + ex.what());
  }
}

Task<void> failLater() {
  co_await sleep(10ms);
  throw std::runtime_error("boom");
}

TEST(Task, ADetachedTasksExceptionIsReportedWithItsTag) {
  ScopedFakeScheduler clock;
  std::vector<std::string> tags;
  capturedTags = &tags;
  auto prev = setUncaughtExceptionHandler(captureHandler);
  spawn(failLater(), "refresh");
  clock.advance(10ms);
  EXPECT_EQ(tags, (std::vector<std::string>{"refresh:boom"}));

  // An awaited failure is observed by its awaiter and not reported again.
  auto observed = [](std::string& out) -> Task<void> {
    try {
      co_await failLater();
    } catch (const std::exception& e) {
      out = e.what();
    }
  };
  std::string caught;
  spawn(observed(caught));
  clock.advance(10ms);
  EXPECT_EQ(caught, "boom");
  EXPECT_EQ(tags.size(), 1u);
  // Must happen before the test ends, since captureHandler writes into the local vector.
  setUncaughtExceptionHandler(prev);
}

struct Owner {
  LifetimeGuard lifetime;
  int value = 0;
  Task<void> work() {
    // The token is taken before the first suspension, while the owner surely exists, and lives in
    // the coroutine frame. After the sleep it must be checked before any member is touched,
    // because this may then point to freed memory.
    auto alive = lifetime.token();
    co_await sleep(1s);
    if (!alive) co_return;
    value = 42;
  }
};

TEST(Task, ACoroutineWhoseOwnerDiedEndsWithoutTouchingIt) {
  ScopedFakeScheduler clock;
  auto owner = std::make_unique<Owner>();
  auto t = owner->work();
  owner.reset();  // freed memory: under ASan any touch would be reported
  clock.advance(1s);
  EXPECT_TRUE(t.done());
}

TaskLocal<std::string> kMarker;

Task<std::string> readMarkerAfter(Duration d) {
  co_await sleep(d);
  co_return kMarker.get().value_or("none");
}

Task<std::vector<std::string>> parentWithMarker() {
  // The binding lasts until this coroutine ends, across both awaits below, so the code after each
  // resume still reads the marker.
  auto scope = kMarker.bind("parent");
  auto child = readMarkerAfter(20ms);  // inherits "parent"
  co_await sleep(10ms);
  std::vector<std::string> out{kMarker.get().value_or("none")};
  out.push_back(co_await child);
  co_return out;
}

TEST(Task, TaskLocalContextSurvivesAwaitsAndIsInherited) {
  ScopedFakeScheduler clock;
  auto t = parentWithMarker();
  EXPECT_FALSE(kMarker.get().has_value());  // the binding does not leak into the caller
  // Started while the parent is suspended with its binding open. It wakes at 15ms, between the
  // parent's wake at 10ms and the child's at 20ms, and must still read none.
  auto outside = readMarkerAfter(15ms);
  clock.advance(30ms);
  ASSERT_TRUE(t.done());
  EXPECT_EQ(t.get(), (std::vector<std::string>{"parent", "parent"}));
  EXPECT_EQ(outside.get(), "none");

  // A timer callback re-enters the context in which it was set.
  std::string seen;
  {
    auto scope = kMarker.bind("timer");
    // The scope closes before the timer is due, so the value can only come from the context saved
    // when the timer was set.
    scheduler().after(5ms, [&] { seen = kMarker.get().value_or("none"); });
  }
  clock.advance(5ms);
  EXPECT_EQ(seen, "timer");
}

TEST(SingleFlight, JoinsCallersUntilTheCallEnds) {
  ScopedFakeScheduler clock;
  SingleFlight<std::string, int> flight;
  int starts = 0;
  // Returns the counter as it stands after the sleep, not at the start: the first three callers
  // all see 2.
  auto start = [&]() -> Task<int> {
    ++starts;
    co_await sleep(100ms);
    co_return starts;
  };
  auto a = flight.run("k", start);
  auto b = flight.run("k", start);
  auto other = flight.run("other", start);
  // Three calls but two starts: the second call for k joined the first, and the other key got its
  // own.
  EXPECT_EQ(starts, 2);
  clock.advance(100ms);
  EXPECT_EQ(a.get(), b.get());
  // The key is released once the call ends, so the next run with k starts afresh instead of
  // replaying the old result.
  EXPECT_FALSE(flight.inFlight("k"));
  auto c = flight.run("k", start);
  EXPECT_EQ(starts, 3);
  clock.advance(100ms);
  EXPECT_TRUE(c.done());
  (void)other;
}

// Each helper that starts a coroutine from a callable gets a capturing lambda as a temporary; the
// capture is read after a suspension, when the caller's temporary is long gone.
TEST(CoroutineCallables, EveryHelperKeepsTheCallableUntilTheCoroutineEnds) {
  ScopedFakeScheduler clock;
  auto makeStart = [](std::string word) {
    // A lambda coroutine reads its captures through the closure object and does not copy them into
    // its frame, so the closure itself must survive the sleep.
    return [word = std::move(word)]() -> Task<std::string> {
      co_await sleep(10ms);
      co_return word + "!";
    };
  };
  SingleFlight<int, std::string> keyed;
  SingleFlightOp<std::string> keyless;
  // Forty characters exceed the in-object string buffer of the common standard libraries, so the
  // text sits on the heap and its lifetime really matters.
  auto a = keyed.run(1, makeStart(std::string(40, 'a')));
  auto b = keyless.run(makeStart(std::string(40, 'b')));
  auto c = startOwned(makeStart(std::string(40, 'c')));
  // The same demand with the closure wrapped in a std::function that is then moved into the
  // helper.
  std::function<Task<std::string>()> asFunction = makeStart(std::string(40, 'd'));
  auto d = keyed.run(2, std::move(asFunction));
  clock.advance(10ms);
  ASSERT_TRUE(a.done() && b.done() && c.done() && d.done());
  EXPECT_EQ(a.get(), std::string(40, 'a') + "!");
  EXPECT_EQ(b.get(), std::string(40, 'b') + "!");
  EXPECT_EQ(c.get(), std::string(40, 'c') + "!");
  EXPECT_EQ(d.get(), std::string(40, 'd') + "!");
}

Task<int> awaitOrCatch(Task<int> inner, std::string& caught) {
  try {
    co_return co_await inner;
  } catch (const BrokenPromise& e) {
    caught = e.what();
  }
  // Reached only after a BrokenPromise was caught, so -1 tells the test that the wait ended by the
  // error and not with a value.
  co_return -1;
}

TEST(BrokenPromise, ADroppedCompleterResumesItsWaiterWithTheError) {
  ScopedFakeScheduler clock;
  std::string caught;
  Task<int> waiter;
  {
    Completer<int> dropped;
    // The waiter suspends here, still inside the block; both completers die at the closing brace,
    // and draining the scheduler then lets it resume.
    waiter = awaitOrCatch(dropped.future(), caught);
    auto copy = dropped;  // copies share the promise: only the last one breaks it
  }
  clock.runUntilIdle();
  ASSERT_TRUE(waiter.done());
  EXPECT_EQ(waiter.get(), -1);
  EXPECT_THAT(caught, ::testing::HasSubstr("broken promise"));

  // Completed, or never asked for its future: nothing to break.
  std::vector<std::string> tags;
  capturedTags = &tags;
  auto prev = setUncaughtExceptionHandler(captureHandler);
  { Completer<int> unused; }
  Task<int> kept;
  {
    Completer<int> done;
    kept = done.future();
    done.complete(3);
  }
  // The result belongs to the shared state, so the future can still be read after its completer is
  // gone.
  EXPECT_EQ(kept.get(), 3);
  // A broken promise nobody catches is reported like any unobserved failure.
  auto awaitIt = [](Task<void> t) -> Task<void> { co_await t; };
  {
    Completer<void> lost;
    spawn(awaitIt(lost.future()), "lost");
  }
  clock.runUntilIdle();
  setUncaughtExceptionHandler(prev);
  EXPECT_EQ(tags, (std::vector<std::string>{"lost:broken promise: the result can no longer come"}));
}

// The mark is shared by value because the coroutine writes to it while the scheduler is being torn
// down, after the caller's task handle has gone.
Task<void> sleepThenMark(std::shared_ptr<std::string> mark) {
  try {
    co_await sleep(1h);
    *mark = "woke";
  } catch (const BrokenPromise&) {
    *mark = "broken";
  }
}

TEST(BrokenPromise, AFakeSchedulerEndedWithItsTimerPendingBreaksTheSleep) {
  auto mark = std::make_shared<std::string>();
  std::weak_ptr<detail::TaskState<void>> state;
  {
    ScopedFakeScheduler clock;
    // Declared after the clock, so it is destroyed first. The pending timer then keeps the sleep
    // going until the clock itself ends, with almost the whole hour left.
    auto t = sleepThenMark(mark);
    state = t.state();
    clock.advance(1s);
  }
  EXPECT_EQ(*mark, "broken");
  EXPECT_TRUE(state.expired());  // the frame ended and freed its state
}

TEST(BrokenPromise, WhenAnyOfNothingFails) {
  ScopedFakeScheduler clock;
  // With no tasks there can be no winner, so the wait must end with an error and not hang.
  auto none = whenAny(std::vector<Task<int>>{});
  clock.runUntilIdle();
  ASSERT_TRUE(none.done());
  EXPECT_THROW(none.get(), BrokenPromise);
}

TEST(Task, GetOnAnUnfinishedOrEmptyTaskIsAnError) {
  ScopedFakeScheduler clock;
  Completer<int> pending;
  auto t = pending.future();
  EXPECT_THROW(t.get(), std::logic_error);
  EXPECT_THROW(Task<int>().get(), std::logic_error);
  // The failed get above did no harm to the task: the same handle delivers the value once it is
  // completed.
  pending.complete(1);
  EXPECT_EQ(t.get(), 1);
}

// The caller hands over its only handle of a task that already ended.
TEST(Task, WithTimeoutOfAFinishedTaskAnswersItsResult) {
  ScopedFakeScheduler clock;
  auto value = withTimeout(readyTask(5), 1s);
  auto finished = withTimeout(readyTask(), 1s);
  Completer<int> failing;
  failing.completeError(std::make_exception_ptr(std::runtime_error("refused")));
  auto failed = withTimeout(failing.future(), 1s);
  clock.runUntilIdle();
  ASSERT_TRUE(value.done() && finished.done() && failed.done());
  EXPECT_EQ(value.get(), 5);
  // For a task without a value the answer is a plain yes: it ended within the limit.
  EXPECT_TRUE(finished.get());
  // A failure of the inner task comes through as itself and is not turned into a timeout.
  EXPECT_THROW(failed.get(), std::runtime_error);
}

TEST(Task, WithTimeoutHoldsNoCycleOnAnInnerTaskThatNeverEnds) {
  ScopedFakeScheduler clock;
  std::weak_ptr<detail::TaskState<int>> innerState;
  {
    // Built straight from a state with no completer behind it, so no dropped promise can end it
    // either.
    Task<int> never(std::make_shared<detail::TaskState<int>>());  // nothing will ever end it
    innerState = never.state();
    auto limited = withTimeout(never, 1s);
    clock.advance(1s);
    ASSERT_TRUE(limited.done());
    EXPECT_FALSE(limited.get().has_value());
  }
  // Both handles are gone by now. If the timeout's waiter and the inner state held each other, the
  // state would still be alive here.
  EXPECT_TRUE(innerState.expired());
}

TEST(Task, WhenAllAndWhenAny) {
  ScopedFakeScheduler clock;
  int counter = 0;
  auto slow = countThenWait(counter, 300ms);
  auto fast = countThenWait(counter, 100ms);
  auto any = whenAny(std::vector<Task<int>>{slow, fast});
  auto all = whenAll(std::vector<Task<int>>{slow, fast});
  clock.advance(100ms);
  ASSERT_TRUE(any.done());
  // The answer is the position in the vector, not the value: the faster task stands second, at
  // index 1.
  EXPECT_EQ(any.get(), 1u);
  EXPECT_FALSE(all.done());
  clock.advance(200ms);
  ASSERT_TRUE(all.done());
  EXPECT_EQ(all.get().size(), 2u);
}

}  // namespace
}  // namespace quelvo
