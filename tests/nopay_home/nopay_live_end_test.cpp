// End, notices and restore of the live trial engine over the real trial; a restart is a new
// runtime over the same world (keyring, preferences, trial backend and daemon).
#include <gtest/gtest.h>

#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/home/nopay_memories.h"
#include "support/nopay/nopay_test_runtime.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using std::chrono::seconds;

class NopayLiveEndTest : public ::testing::Test {
 protected:
  NopayTestWorld world;
  std::unique_ptr<NopayTestRuntime> rt = std::make_unique<NopayTestRuntime>(world);
  NopayLiveEngine& e() { return rt->engine(); }

  template <class T>
  T finish(const Task<T>& task) {
    EXPECT_TRUE(world.pumpMoving([&] { return task.done(); }, seconds(600), Duration(1)));
    return task.get();
  }
  void finish(const Task<void>& task) {
    EXPECT_TRUE(world.pumpMoving([&] { return task.done(); }, seconds(600), Duration(1)));
    task.get();
  }
  void started() {
    finish(e().refresh(false));
    const NopayStartResult result = finish(e().start("attempt-1", false));
    ASSERT_EQ(result.kind, NopayStartResultKind::connected);
  }
  // The server reports the trial ended ("stopped") with these fields; the controller reads it.
  void endOnServer(const NopayJson& extra = NopayJson::object()) {
    NopayJson status = world.trial->status();
    status["state"] = "ended";
    status["active"] = false;
    status["end_reason"] = "stopped";
    for (const auto& [key, value] : extra.items()) status[key] = value;
    world.backend.on("GET", "/nopay/status", [status](const FakeRequest&) {
      return FakeResponse::success({{"status", status}});
    });
    NopayJson seen = status;
    seen["ended_unseen"] = false;
    world.backend.on("POST", "/nopay/end-seen", [seen](const FakeRequest&) {
      return FakeResponse::success({{"status", seen}});
    });
    finish(rt->controller->refreshStatus());
  }
  void restart() {
    rt.reset();
    rt = std::make_unique<NopayTestRuntime>(world);
  }
};

TEST_F(NopayLiveEndTest, AnEndSeenBeforeARestartStaysSeenAnotherTrialsKeyDoesNot) {
  started();
  // A bonus may still follow, so the ended trial stays stored across the restart.
  endOnServer({{"bonus_available", true}});
  ASSERT_TRUE(e().view().end);
  finish(e().endSeen());
  EXPECT_FALSE(e().view().end);
  EXPECT_EQ(finish(NopayStartMemory::loadEndShownFor()), "42:1:false");

  restart();
  finish(e().refresh(false));
  EXPECT_EQ(rt->controller->state().phase, NopayPhase::ended);
  EXPECT_EQ(e().endShownKey, "42:1:false");
  EXPECT_FALSE(e().view().end);
  EXPECT_FALSE(e().restoredLive);

  // A key another trial left behind says nothing about this one.
  finish(NopayStartMemory::saveEndShownFor(std::string("7:1:false")));
  restart();
  finish(e().refresh(false));
  EXPECT_FALSE(e().endShownKey);
  ASSERT_TRUE(e().view().end);
  EXPECT_EQ(e().view().end->reason, "stopped");
}

TEST_F(NopayLiveEndTest, ATrialRestoredActiveWithoutItsTunnelShowsOff) {
  started();
  finish(rt->platform.native->stopTrial());
  restart();
  finish(e().refresh(false));
  EXPECT_TRUE(e().restoredLive);
  EXPECT_TRUE(e().tunnelDown);
  EXPECT_EQ(e().view().stage, NopayHomeStage::vpnOff);
  // The start answer came back from its memory.
  ASSERT_TRUE(rt->feed->start());
  EXPECT_EQ(rt->feed->start()->trialId, 42);
}

TEST_F(NopayLiveEndTest, AnEndOfAnAccountWithItsOwnServiceIsClosedAndLoggedOnce) {
  started();
  endOnServer({{"has_active_service", true}});
  finish(e().refresh(true));
  EXPECT_FALSE(e().view().end);
  const auto logged = rt->events->named("nopay_end_suppressed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].value("reason", ""), "has_active_service");
  EXPECT_EQ(logged[0].value("source", ""), "server");
  EXPECT_EQ(logged[0].value("end_reason", ""), "stopped");
  EXPECT_EQ(logged[0].value("session_no", 0), 1);
  // Closed on this side: the next refresh neither shows nor logs it again.
  EXPECT_TRUE(rt->controller->endClosed());
  EXPECT_FALSE(finish(NopayStartMemory::load(42)));
  finish(e().refresh(true));
  EXPECT_EQ(rt->events->named("nopay_end_suppressed").size(), 1u);
  EXPECT_FALSE(e().view().end);
}

TEST_F(NopayLiveEndTest, ATappedWarningReportsItsDelayFromAMinuteBeforeTheEnd) {
  started();
  ASSERT_TRUE(e().view().endsAt);
  const WallTime end = *e().view().endsAt;
  e().endNotices.clock = [end] { return end - seconds(30); };
  finish(e().noticeTapped("warn"));
  const auto tapped = rt->events->named("nopay_notification_tapped");
  ASSERT_EQ(tapped.size(), 1u);
  EXPECT_EQ(tapped[0].value("kind", ""), "warn");
  EXPECT_EQ(tapped[0].dump().find("\"delay_sec\":30") != std::string::npos ||
                tapped[0].dump().find("\"delay_sec\":\"30\"") != std::string::npos,
            true)
      << tapped[0].dump();
  // A reminder without a return window has no due time.
  finish(e().noticeTapped("remind_1d"));
  EXPECT_EQ(rt->events->named("nopay_notification_tapped").size(), 2u);
  EXPECT_FALSE(finish(e().shouldAskNotices()));
}

// The notices may fire before the engine's first change; they have their texts from the start.
TEST_F(NopayLiveEndTest, AFreshEngineHasGivenTheEndNoticesTheirTexts) {
  EXPECT_TRUE(e().endNotices.texts);
  EXPECT_TRUE(e().endNotices.onShown);
}

TEST_F(NopayLiveEndTest, AShownWarningLogsTheTimerWarningBeforeTheNotice) {
  started();
  ASSERT_TRUE(e().endNotices.onShown);
  const size_t before = rt->events->logged.size();
  e().endNotices.onShown("warn", seconds(2));
  e().endNotices.onShown("remind_1d", seconds(0));
  std::vector<std::string> names;
  for (size_t i = before; i < rt->events->logged.size(); ++i) {
    names.push_back(rt->events->logged[i].first);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"nopay_timer_warning_shown", "nopay_notification_shown",
                                      "nopay_notification_shown"}));
  EXPECT_EQ(rt->events->named("nopay_timer_warning_shown").back().value("where", ""),
            "notification");
}

TEST_F(NopayLiveEndTest, OnlyAFirstSessionsEndWithinItsBonusWindowIsDueASecond) {
  started();
  EXPECT_FALSE(e().secondSessionDue());
  endOnServer({{"session_no", 2}, {"bonus_available", true}});
  EXPECT_FALSE(e().secondSessionDue());
  e().handedOver = true;
  EXPECT_FALSE(e().secondSessionDue());
}

}  // namespace
}  // namespace quelvo::testing
