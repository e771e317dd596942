// The protocol ports page against the fake backend: the load views, the review and apply, the
// confirmation loop on the fake clock (also past the page's end and across two pages), the
// premium protocol's port override and the editing locks while the server applies.
#include <gtest/gtest.h>

#include <atomic>

#include "pages/settings/protocol_ports/protocol_ports_views.h"
#include "ports_fixture.h"
#include "services/my_api/kestrix_api.h"
#include "widgets/controls.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;

// Only the first slot leaves its default here (8443 becomes 9443) while 2053 stays, so this plan
// counts as one custom protocol and a full reset counts as one change.
json customVless() {
  return withSlots(portsProtocols(), "vless", {slotJson(9443), slotJson(2053)});
}

// Returns -1 when the bar is absent, is another widget or has no value. That can't equal a real
// reading, since the bar runs from 0.06 to 0.95.
double progressOf(WidgetTester& t) {
  Element* e = t.find(Key("ports-applying-progress"));
  auto* w = e ? dynamic_cast<const ProgressBarWidget*>(e->widget().get()) : nullptr;
  return w && w->o.value ? *w->o.value : -1;
}

TEST_F(PortsTest, LoadFailuresShowTheirNoticeAndRetryLoadsAgain) {
  // Replies are used in order, one per load: a 503 with its own error code, a plain 500, then a
  // good state. The two failures must lead to different notices. The last reply keeps answering
  // once the list is used up, which the sixty-poll test below relies on.
  serve({{{"__status", 503},
          {"status", "error"},
          {"message", "Not now"},
          {"error_code", "protocol_ports_unavailable"}},
         {{"__status", 500}, {"status", "error"}, {"message", "Broken"}},
         portsState(portsProtocols())});
  openPorts();
  EXPECT_TRUE(shows("ports-unavailable"));
  EXPECT_FALSE(shows("ports-load-error"));
  // Taken before the tap, so the wait below ends only on an answer that came after it. The second
  // retry waits for before + 1 because the first has already added one.
  const int before = loadsAnswered;
  tester.tap(Key("ports-retry"));
  ASSERT_TRUE(until([&] { return loadsAnswered > before; }));
  settle();
  EXPECT_TRUE(shows("ports-load-error"));
  EXPECT_NE(textOf("ports-load-error").find("Broken"), std::string::npos);
  tester.tap(Key("ports-retry"));
  ASSERT_TRUE(until([&] { return loadsAnswered > before + 1; }));
  settle();
  EXPECT_TRUE(shows("ports-intro"));
  EXPECT_EQ(textOf("ports-intro-status"), tr("ports_all_default"));
  EXPECT_FALSE(shows("ports-reset-all"));
  EXPECT_TRUE(shows("proto-vless"));
  // Three loads ran, yet the list must hold exactly one event: opening is logged per page, not per
  // load.
  EXPECT_EQ(propsOf("vpn_protocol_ports_opened", {"service_id"}),
            (std::vector<json>{json{{"service_id", "7"}}}));
}

TEST_F(PortsTest, ApplyingOnOpenPollsEveryThreeSecondsAndTurnsSlowAfterSixtyPolls) {
  // Applying and not yet active is the state that starts the confirmation loop. This single reply
  // answers the opening load and the polls after it.
  serve({portsState(customVless(), true, false)});
  openPorts();
  EXPECT_TRUE(shows("ports-applying"));
  // No poll has run yet, so the raw fraction is 0 / 60 and the bar shows its lower bound.
  EXPECT_DOUBLE_EQ(progressOf(tester), 0.06);
  EXPECT_FALSE(shows("ports-reset-all"));  // custom, but nothing is offered while applying
  // Baseline that includes the opening load. Each poll() below must add exactly one request, so an
  // extra or a skipped poll fails at the step where it happens.
  const size_t opened = gets();
  // While the server applies nothing can be opened or reset.
  tester.tap(Key("proto-vless"));
  settle();
  EXPECT_EQ(topRoute(), kProtocolPortsRoute);
  for (int i = 1; i <= 60; ++i) {
    poll();
    ASSERT_EQ(gets(), opened + i);
    if (i == 30) {
      EXPECT_DOUBLE_EQ(progressOf(tester), 0.5);
    }
    // 59 / 60 is about 0.98, so without the upper bound the bar would look finished before the
    // server has confirmed anything.
    if (i == 59) {
      EXPECT_LE(progressOf(tester), 0.95);
    }
  }
  EXPECT_TRUE(shows("ports-slow"));
  EXPECT_TRUE(shows("ports-check-again"));
  // Thirty seconds would hold ten more three-second polls if the loop were still running.
  clock.advance(std::chrono::seconds(30));
  drain();  // no poll may follow the sixtieth, however long we wait
  EXPECT_EQ(gets(), opened + 60);
  // Giving up is not a success: no reconnect follows, and the service id leaves the confirming set
  // so that a later check can claim it again.
  EXPECT_EQ(portReconnects, 0);
  EXPECT_TRUE(protocolPortsConfirming().empty());
}

TEST_F(PortsTest, NotApplyingAndInactiveOnOpenIsSlowAndAnInactiveReplyEndsTheLoopEarly) {
  // Neither applying nor active means there is nothing to wait for, so the page goes straight to
  // the slow notice without polling.
  serve({portsState(portsProtocols(), false, false)});
  openPorts();
  EXPECT_TRUE(shows("ports-slow"));
  // The first reply answers the tap on check-again, the second the first poll and the third the
  // second poll. Not applying but still inactive ends the loop there, after two polls instead of
  // sixty.
  serve({portsState(portsProtocols(), true, false), portsState(portsProtocols(), true, false),
         portsState(portsProtocols(), false, false)});
  const int before = loadsAnswered;
  tester.tap(Key("ports-check-again"));
  ASSERT_TRUE(until([&] { return loadsAnswered > before; }));
  settle();
  EXPECT_TRUE(shows("ports-applying"));
  poll();
  EXPECT_TRUE(shows("ports-applying"));
  poll();
  EXPECT_TRUE(shows("ports-slow"));
  EXPECT_EQ(portReconnects, 0);
}

// The loop belongs to the service and not to the page's lifetime: closing the page must neither
// stop the polling nor lose the reconnect that makes the new ports take effect.
TEST_F(PortsTest, APageClosedWhileTheServerAppliesStillReconnectsOnce) {
  serve({portsState(portsProtocols(), true, false)});
  openPorts();
  poll();
  MyNavigator::pop(*home);  // the page on top
  settle();
  EXPECT_NE(topRoute(), kProtocolPortsRoute);
  // Served only after the page is gone, so the success can't have been seen while it was still
  // open.
  serve({portsState(portsProtocols(), false, true)});
  poll();
  ASSERT_TRUE(until([&] { return portReconnects > 0; }));
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(portReconnects, 1);
  EXPECT_TRUE(protocolPortsConfirming().empty());
}

// Both pages watch the same service, but the confirming set holds its id once. The loop that
// claimed the id does the reconnect, and the other page only updates what it shows.
TEST_F(PortsTest, WithTwoPagesOfOneServiceOnlyTheFirstLoopReconnects) {
  serve({portsState(portsProtocols(), true, false)});
  openPorts();
  openPorts();
  EXPECT_EQ(protocolPortsConfirming().count("7"), 1u);
  serve({portsState(portsProtocols(), false, true)});
  // One step of the clock fires a poll on both pages, so the wait is for two answers. Waiting for
  // one could end before the second page had its chance to reconnect wrongly.
  const int before = loadsAnswered;
  clock.advance(std::chrono::seconds(3));
  ASSERT_TRUE(until([&] { return loadsAnswered >= before + 2; }));
  settle();
  EXPECT_TRUE(shows("ports-done"));
  EXPECT_EQ(portReconnects, 1);
  EXPECT_EQ(drops, 1);
  EXPECT_TRUE(protocolPortsConfirming().empty());
}

TEST_F(PortsTest, AReviewRefusedWithBusyStaysOpenAndASuccessfulOneEndsDoneAtTheTop) {
  serve({portsState(customVless())});
  // A short window makes the list long enough to scroll, which the check of the banner's position
  // further down needs.
  tester.setSize({480, 700});
  openPorts();
  EXPECT_EQ(textOf("ports-intro-status"), tr("ports_n_custom", {{"n", "1"}}));
  EXPECT_FALSE(shows("pending-bar"));
  // Scrolled to the end; the list comes back to its top after the apply.
  tester.drag(Key("ports-scroll"), {0, -2000});
  settle();
  tester.tap(Key("ports-reset-all"));
  settle();
  ASSERT_TRUE(shows("pending-bar"));
  EXPECT_TRUE(shows("pending-dot-vless"));
  // With the reset pending the plan has no custom port left, so there is nothing more to offer.
  EXPECT_FALSE(shows("ports-reset-all"));

  // The first update finds the server busy, the second goes through.
  std::atomic<int> puts = 0;
  backend->on("PUT", "/services/{id}/protocol-ports", [&puts](const fakes::FakeRequest&) {
    if (++puts == 1) {
      return FakeResponse::json(
          409, {{"status", "error"}, {"message", "busy"}, {"error_code", "operation_running"}});
    }
    // The reply carries 9444 instead of the defaults that were asked for. The page must take the
    // server's state as its new baseline, and vless stays custom, so the reset button is there
    // again for the last part of the test.
    return FakeResponse::success(portsState(
        withSlots(portsProtocols(), "vless", {slotJson(9444), slotJson(2053)}), false, true));
  });
  tester.tap(Key("apply"));
  settle();
  ASSERT_TRUE(shows("review-apply"));
  EXPECT_NE(textOf("review-apply").find("1"), std::string::npos);
  tester.tap(Key("review-apply"));
  ASSERT_TRUE(until([&] { return shows("review-error"); }));
  settle();
  EXPECT_NE(textOf("review-error").find(tr("ports_err_busy_title")), std::string::npos);
  EXPECT_TRUE(tester.isEnabled(Key("review-apply")));
  // All four properties are asked for, but a failed update carries no "changes", so the expected
  // object leaves it out.
  EXPECT_EQ(propsOf("vpn_protocol_ports_applied", {"service_id", "ok", "changes", "error"}),
            (std::vector<json>{
                json{{"service_id", "7"}, {"ok", false}, {"error", "operation_running"}}}));

  tester.tap(Key("review-apply"));
  ASSERT_TRUE(until([&] { return portReconnects > 0; }));
  tester.pump(Duration(300));
  settle();
  EXPECT_FALSE(shows("review-sheet"));
  EXPECT_TRUE(shows("ports-done"));
  EXPECT_NE(textOf("ports-done").find(tr("ports_done_body")), std::string::npos);
  // The list was at its end before the apply. The banner can only sit at 84 if the list went back
  // to its top.
  EXPECT_NEAR(tester.rectOf(Key("ports-done")).top(), 84, 1);
  EXPECT_EQ(backend->requests("PUT", "/services/7/protocol-ports").back().json(),
            (json{{"ports", json::object()}}));  // every slot back at its default
  EXPECT_EQ(propsOf("vpn_protocol_ports_applied", {"ok", "changes"}).back(),
            (json{{"ok", true}, {"changes", 1}}));
  // One drop for two updates: the refused one left the cache alone.
  EXPECT_EQ(drops, 1);

  // The server's answer still holds a custom port, 9444, but nothing differs from that new
  // baseline, so no change is pending.
  EXPECT_FALSE(shows("pending-bar"));

  // Reset in done goes back to idle with the reset pending.
  tester.drag(Key("ports-scroll"), {0, -2000});
  settle();
  tester.tap(Key("ports-reset-all"));
  settle();
  EXPECT_TRUE(shows("ports-intro"));
  EXPECT_FALSE(shows("ports-done"));
  EXPECT_TRUE(shows("pending-bar"));
}

TEST_F(PortsTest, ThePremiumExtraPortSetsOrClearsTheOverride) {
  // The slots the server reports for the premium protocol, and the override expected once the page
  // has loaded them. The override is text, and nullopt means none is stored.
  struct Row {
    json slots;
    std::optional<std::string> override_;
  };
  const std::vector<Row> rows = {
      {json{slotJson(443), slotJson(8443)}, "8443"},
      {json{slotJson(443), slotJson(0)}, std::nullopt},
      {json{slotJson(443)}, std::nullopt},
  };
  for (const Row& row : rows) {
    // A stale value that matches no row: 8443 must replace it, and the other two rows must clear
    // it. A load that left the override alone would fail in all three.
    KestrixApi::setKestrixPortOverride("7", std::string("2096"));
    serve({portsState(withSlots(portsProtocols(), "kestrix", row.slots))});
    openPorts();
    // The second slot decides. 8443 there becomes the override, while port 0 or a missing second
    // slot both count as no extra port.
    EXPECT_EQ(KestrixApi::getKestrixPortOverride("7"), row.override_) << row.slots.dump();
    MyNavigator::pop(*home);
    settle();
  }
}

TEST(PortsViews, TheApplyingBarStaysBetweenSixAndNinetyFivePercent) {
  // Zero polls give 0, raised to 0.06; 30 of 60 gives 0.5 unchanged; 60 of 60 gives 1, lowered to
  // 0.95.
  EXPECT_DOUBLE_EQ(ports_view::applyingProgress(0, 60), 0.06);
  EXPECT_DOUBLE_EQ(ports_view::applyingProgress(30, 60), 0.5);
  EXPECT_DOUBLE_EQ(ports_view::applyingProgress(60, 60), 0.95);
}

}  // namespace
}  // namespace quelvo::testing
