/*
 * Drives the three building blocks beneath the inbox feeds, without a backend: the stored record
 * of a feed, the runner that merges overlapping refreshes, and the queue that orders changes by
 * key. They run on a fake scheduler, so a test starts several tasks first, lets the scheduler run
 * until idle and then checks which finished and in what order. Gates held by the tests keep a pass
 * or an action open for as long as the overlap is needed.
 */
#include <gtest/gtest.h>

#include "foundation/scheduler.h"
#include "services/notifications/inbox_account_cache.h"
#include "services/notifications/inbox_mutation_queue.h"
#include "services/notifications/inbox_refresh.h"
#include "services/prefs/prefs.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

class InboxCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { Prefs::resetForTest(); }
  // Runs the scheduler until nothing is left and returns a copy of the result. For a void task the
  // result is not fetched, so a test that cares about its failure must ask the task itself.
  template <class T>
  T settle(const Task<T>& task) {
    clock.runUntilIdle();
    EXPECT_TRUE(task.done());
    if constexpr (!std::is_void_v<T>) return T(task.get());
  }
  // Without a flag the owner counts as current. With one, the flag is read at the moment of the
  // check, so it must outlive the task.
  static InboxCacheOwner ownerOf(const std::string& who, bool* current = nullptr) {
    return {who, [current] { return current == nullptr || *current; }};
  }
  ScopedFakeScheduler clock;
  InboxAccountCache cache;
};

TEST_F(InboxCacheTest, AReadSeesTheWriteQueuedBeforeItAndOneRecordServesOneKey) {
  auto writing = cache.write("k", nlohmann::ordered_json::array({1, 2}), ownerOf("a"), 2);
  // Nothing has run yet when the read is queued, so it finds the record only if it waits for the
  // write.
  auto reading = cache.read("k", ownerOf("a"));
  const auto record = settle(reading);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->items, nlohmann::json::array({1, 2}));
  EXPECT_EQ(record->unread, 2);
  EXPECT_TRUE(writing.done());

  settle(cache.write("k", nlohmann::ordered_json::array({3}), ownerOf("b")));
  // Owner b's write replaced the record under the key, so a finds nothing instead of b's rows. The
  // write gave no unread count, and that absence is kept rather than turned into zero.
  EXPECT_FALSE(settle(cache.read("k", ownerOf("a"))));
  const auto b = settle(cache.read("k", ownerOf("b")));
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->unread);
  // An empty owner matches no record.
  EXPECT_FALSE(settle(cache.read("k", ownerOf(""))));
}

TEST_F(InboxCacheTest, AFailedChangeDoesNotStopTheNextAndAStaleOwnerWritesNothing) {
  auto failing = cache._mutate(ownerOf("a"), [](Prefs&) -> Task<void> {
    // The co_return below makes the lambda a coroutine, so the exception ends up in the task and
    // is not thrown at the call.
    throw std::runtime_error("disk full");
    co_return;
  });
  bool current = false;
  auto stale = cache.write("k", nlohmann::ordered_json::array({1}), ownerOf("a", &current));
  auto next = cache.write("k", nlohmann::ordered_json::array({2}), ownerOf("a"));
  settle(next);
  ASSERT_TRUE(failing.failed());
  EXPECT_THROW(failing.get(), std::runtime_error);
  EXPECT_FALSE(stale.failed());
  EXPECT_EQ(settle(cache.read("k", ownerOf("a")))->items, nlohmann::json::array({2}));

  // A record that cannot be parsed fails the read; it does not pass for an empty cache.
  Prefs::resetForTest({{"k", std::string("{not json")}});
  auto broken = cache.read("k", ownerOf("a"));
  clock.runUntilIdle();
  ASSERT_TRUE(broken.failed());
  EXPECT_THROW(broken.get(), std::runtime_error);
}

TEST_F(InboxCacheTest, ForcedCallsDuringAPassGiveExactlyOneMorePass) {
  auto refresh = std::make_shared<InboxRefresh>();
  int passes = 0;
  std::optional<Completer<void>> gate;
  const InboxRefresh::Body body = [&]() -> Task<void> {
    // Each pass puts in a new gate, so the two complete calls below end the first and the second
    // pass in turn.
    ++passes;
    gate.emplace();
    co_await gate->future();
  };
  auto first = refresh->run(body, false);
  auto plain = refresh->run(body, false);
  auto forced1 = refresh->run(body, true);
  auto forced2 = refresh->run(body, true);
  // Equal states show that the callers share one task. The forced call joins it too, which keeps
  // the first caller waiting until the extra pass is over.
  EXPECT_EQ(first.state(), plain.state());
  EXPECT_EQ(first.state(), forced1.state());
  gate->complete();
  clock.runUntilIdle();
  // One running pass plus one for both forced calls gives 2, where a pass for each forced call
  // would give 3.
  EXPECT_EQ(passes, 2);
  EXPECT_FALSE(first.done());
  gate->complete();
  clock.runUntilIdle();
  EXPECT_TRUE(forced2.done());
  EXPECT_EQ(passes, 2);
  EXPECT_FALSE(refresh->running());
}

TEST_F(InboxCacheTest, OneKeysActionsRunInOrderEvenAfterAFailureOtherKeysOverlap) {
  InboxMutationQueue queue;
  std::vector<std::string> log;
  Completer<bool> hold;
  auto a1 = queue.run("a", [&]() -> Task<bool> {
    log.push_back("a1 start");
    const bool v = co_await hold.future();
    log.push_back("a1 end");
    throw std::runtime_error(v ? "refused" : "x");
  });
  auto a2 = queue.run("a", [&]() -> Task<bool> {
    log.push_back("a2");
    co_return true;
  });
  auto b1 = queue.run("b", [&]() -> Task<bool> {
    log.push_back("b1");
    co_return true;
  });
  clock.runUntilIdle();
  // Action a2 waits behind a1 on the same key, while b1 on another key runs past them.
  EXPECT_EQ(log, (std::vector<std::string>{"a1 start", "b1"}));
  hold.complete(true);
  clock.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"a1 start", "b1", "a1 end", "a2"}));
  // The failure of a1 reaches its own caller and still frees the key for a2.
  ASSERT_TRUE(a1.failed());
  EXPECT_THROW(a1.get(), std::runtime_error);
  EXPECT_TRUE(a2.get());
  EXPECT_TRUE(queue.idle());
}

}  // namespace
}  // namespace quelvo::testing
