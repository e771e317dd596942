// The quality monitor on the fake clock behind a reader the test feeds.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <nlohmann/json.hpp>

#include "channels/method_result.h"
#include "foundation/scheduler.h"
#include "services/diagnostics/tunnel_quality_monitor.h"

namespace quelvo {
namespace {

using Json = nlohmann::json;
using Props = VpnEventProps;
using namespace std::chrono_literals;

// One reading: carriers with an RTT each, traffic, and the map's own fields.
Props readingOf(int carriers, int64_t rx = 0, int64_t tx = 0, Props extra = Props::object()) {
  // The RTTs are 30, 31 and so on, so readingOf(3) gives 30, 31 and 32. The metrics are dumped to
  // text because the parser accepts no object there. Carriers and metrics are written after extra
  // is taken over, so they win over equal keys in it.
  Json list = Json::array();
  for (int i = 0; i < carriers; ++i) list.push_back({{"rtt_ms", 30 + i}});
  const Json metrics = {
      {"pool", {{"carriers", list}}},
      {"sessions", Json::array({{{"wire_received_bytes", rx}, {"wire_sent_bytes", tx}}})}};
  Props raw = std::move(extra);
  raw["metrics"] = metrics.dump();
  raw["carriers"] = carriers;
  return raw;
}

// Stands in for everything around the monitor: time, network name, reader and sender. The monitors
// it builds hold its address, so the rig must outlive them; the tests declare it first for that
// reason. Monitors from one rig share the queue of readings and the list of sent events.
struct QualityRig {
  ScopedFakeScheduler clock;
  std::deque<std::optional<Props>> readings;  // the next poll's answer; empty: nothing
  std::optional<Props> steadyReading;         // answered once the queue is empty
  bool missingHandler = false;
  int reads = 0;
  std::string network = "wifi";
  std::vector<std::pair<std::string, Props>> sent;
  std::vector<int64_t> reviews;

  // The limits on events are shared by the whole process, so without this reset the events of one
  // test would use up the allowance of the next. The hook records a moment only while the monitor
  // says it is still current.
  QualityRig() {
    KestrixTunnelQualityMonitor::resetForTest();
    KestrixTunnelQualityMonitor::reviewHook() = [this](int64_t bytes, std::function<bool()> cur) {
      if (cur()) reviews.push_back(bytes);
    };
  }
  // The hook captured this rig and has to go with it.
  ~QualityRig() {
    KestrixTunnelQualityMonitor::reviewHook() = nullptr;
    KestrixTunnelQualityMonitor::resetForTest();
  }

  std::shared_ptr<KestrixTunnelQualityMonitor> monitor() {
    QualityMonitorParts parts;
    parts.now = [this] { return clock.wallNow(); };
    parts.network = [this] { return readyTask(std::optional<std::string>(network)); };
    parts.readQuality = [this]() -> Task<std::optional<Props>> {
      // Counted before the throw, so asks that fail are seen in reads too.
      ++reads;
      // Thrown straight out of the call, not delivered through a task.
      if (missingHandler) throw PlatformException(kPlatformUnavailable, "no quality reader");
      // With no steady reading set this answers nothing, as a reader without data would.
      if (readings.empty()) return readyTask(steadyReading);
      auto next = std::move(readings.front());
      readings.pop_front();
      return readyTask(std::move(next));
    };
    parts.send = [this](std::string name, Props props) {
      sent.emplace_back(std::move(name), std::move(props));
    };
    return std::make_shared<KestrixTunnelQualityMonitor>(std::move(parts));
  }
  std::vector<Props> named(const std::string& name) const {
    std::vector<Props> out;
    for (const auto& [n, p] : sent)
      if (n == name) out.push_back(p);
    return out;
  }
  // One poll per minute.
  void minutes(int n) { clock.advance(std::chrono::minutes(n)); }
};

// Polls come at minutes 1, 2, 3 and so on, with none at the start itself. The first report is at
// minute 2 with a window of 120 seconds, the next at 2 + 15 = 17 with 900 seconds. That makes 17
// reads in all.
TEST(QualityMonitor, TheFirstReportComesAtTheFirstPollFromTwoMinutesThenEveryQuarterHour) {
  QualityRig rig;
  rig.steadyReading = readingOf(2, 1000, 1000);
  auto m = rig.monitor();
  m->start("7");
  rig.minutes(1);
  EXPECT_TRUE(rig.named("tunnel_quality").empty());
  rig.minutes(1);
  auto reports = rig.named("tunnel_quality");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["service_id"], "7");
  EXPECT_EQ(reports[0]["protocol"], "quelvo-kestrix");
  EXPECT_EQ(reports[0]["network"], "wifi");
  EXPECT_EQ(reports[0]["window_sec"], 120);
  EXPECT_EQ(reports[0]["carriers"], 2);
  EXPECT_EQ(reports[0]["final"], false);
  rig.minutes(14);
  EXPECT_EQ(rig.named("tunnel_quality").size(), 1u);
  rig.minutes(1);
  reports = rig.named("tunnel_quality");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1]["window_sec"], 900);
  EXPECT_EQ(rig.reads, 17);
}

// Four monitors spend the hour's allowance at minute 2, so the fifth, with service 7, is left out
// although its own report is due.
TEST(QualityMonitor, AFifthReportWithinAnHourIsRefusedAndTheNextCoversTheLongerWindow) {
  QualityRig rig;
  rig.steadyReading = readingOf(1);
  std::vector<std::shared_ptr<KestrixTunnelQualityMonitor>> others;
  for (int i = 0; i < 4; ++i) {
    others.push_back(rig.monitor());
    others.back()->start("other-" + std::to_string(i));
  }
  // Started last, so the other four reach the limit ahead of it at the shared poll.
  auto m = rig.monitor();
  m->start("7");
  rig.minutes(2);
  EXPECT_EQ(rig.named("tunnel_quality").size(), 4u);  // the process-wide limit took the fifth
  // With the others stopped, any later report can only come from service 7.
  for (auto& o : others) o->stop();
  // Due again at 17, 32 and 47 minutes: still four within the hour before each.
  rig.minutes(45);
  EXPECT_EQ(rig.named("tunnel_quality").size(), 4u);
  rig.minutes(15);  // 62 minutes: the first four are an hour old
  const auto reports = rig.named("tunnel_quality");
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports[4]["service_id"], "7");
  // A refused report does not move the start of the window, so it still reaches back to the start
  // at minute 0: 62 minutes, or 3720 seconds.
  EXPECT_EQ(reports[4]["window_sec"], 62 * 60);
}

// The first reading only sets the generation to compare with; each change after it counts as one
// rehome. The gap is 0 because the carriers were never seen at zero. The code protocol_9 gives the
// cause rto here, although as an error code it reads network.
TEST(QualityMonitor, ARebuiltTunnelCountsARehomeWithItsCause) {
  QualityRig rig;
  auto m = rig.monitor();
  m->start("7");
  rig.readings = {readingOf(2, 0, 0, {{"tunnel_generation", "a"}}),
                  readingOf(2, 0, 0, {{"tunnel_generation", "b"}, {"last_error", "protocol_9"}}),
                  readingOf(2, 0, 0, {{"tunnel_generation", "c"}})};
  rig.minutes(2);
  auto rehomes = rig.named("carrier_rehome");
  ASSERT_EQ(rehomes.size(), 1u);
  EXPECT_EQ(rehomes[0]["cause"], "rto");
  EXPECT_EQ(rehomes[0]["count"], 1);
  EXPECT_EQ(rehomes[0]["gap_ms"], 0);
  EXPECT_EQ(rehomes[0]["network"], "wifi");
  // The third reading has no error, so the changed network name is what decides the cause.
  rig.network = "ethernet";
  rig.minutes(1);
  rehomes = rig.named("carrier_rehome");
  ASSERT_EQ(rehomes.size(), 2u);
  EXPECT_EQ(rehomes[1]["cause"], "network_change");
}

// The readings fall on minutes 1 to 4: two carriers, none, none, three. The loss is seen at minute
// 2 and the return at minute 4, which gives a gap of 120,000 ms. Nothing is sent while the
// carriers are away.
TEST(QualityMonitor, CarriersLostAndBackGiveOneRehomeWithTheGap) {
  struct Case {
    std::optional<std::string> error;
    const char* cause;
  };
  for (const Case& c : {Case{"EOF", "server_close"}, Case{std::nullopt, "other"}}) {
    QualityRig rig;
    auto m = rig.monitor();
    m->start("7");
    // The error stands only in the first reading without carriers. The next one has none, so the
    // cause must be remembered from the moment of the loss.
    Props lost = Props::object();
    if (c.error) lost["last_error"] = *c.error;
    rig.readings = {readingOf(2), readingOf(0, 0, 0, lost), readingOf(0), readingOf(3)};
    rig.minutes(3);
    EXPECT_TRUE(rig.named("carrier_rehome").empty());
    rig.minutes(1);
    const auto rehomes = rig.named("carrier_rehome");
    ASSERT_EQ(rehomes.size(), 1u);
    EXPECT_EQ(rehomes[0]["cause"], c.cause);
    EXPECT_EQ(rehomes[0]["gap_ms"], 120'000);
    EXPECT_EQ(rehomes[0]["count"], 1);
  }
}

// Going from three carriers to two is a rehome even though some remain. Both monitors see it at
// minute 2, but the one-minute limit is shared, so service 8 has to wait for minute 3.
TEST(QualityMonitor, RehomesWithinAMinuteOfTheLastEventGoOutWithTheNext) {
  QualityRig rig;
  auto m = rig.monitor();
  auto other = rig.monitor();
  m->start("7");
  other->start("8");
  // Both lose a carrier at the same poll: the second monitor's event waits for the limit.
  rig.readings = {readingOf(3), readingOf(3), readingOf(2),
                  readingOf(2), readingOf(2), readingOf(2)};
  rig.minutes(2);
  ASSERT_EQ(rig.named("carrier_rehome").size(), 1u);
  rig.minutes(1);
  const auto rehomes = rig.named("carrier_rehome");
  ASSERT_EQ(rehomes.size(), 2u);
  EXPECT_EQ(rehomes[1]["service_id"], "8");
  EXPECT_EQ(rehomes[1]["count"], 1);
}

// Received and sent bytes count together. The moment is reached at the threshold itself, not one
// byte below, and an error code in the reading prevents it.
TEST(QualityMonitor, TheReviewMomentComesAtTwentyMiBWithoutAnErrorCode) {
  struct Case {
    const char* what;
    int64_t bytes;
    Props extra;
    size_t reviews;
  };
  const std::vector<Case> cases = {
      {"20 MiB", kQualityReviewBytes, Props::object(), 1},
      {"a byte less", kQualityReviewBytes - 1, Props::object(), 0},
      {"after an error code", kQualityReviewBytes, Props{{"last_error", "eof"}}, 0},
  };
  for (const auto& c : cases) {
    QualityRig rig;
    auto m = rig.monitor();
    m->start("7");
    // The second half is taken as the remainder, so an odd total loses no byte in the division.
    rig.readings = {readingOf(1, c.bytes / 2, c.bytes - c.bytes / 2, c.extra)};
    rig.minutes(1);
    EXPECT_EQ(rig.reviews.size(), c.reviews) << c.what;
    // A failed EXPECT on the size does not stop the test, and the cases without a review have no
    // first entry to read.
    if (c.reviews) {
      EXPECT_EQ(rig.reviews[0], kQualityReviewBytes) << c.what;
    }
  }
}

// Finish takes one more reading and sends the final report whatever the schedule, here after one
// minute, when no regular report was due yet.
TEST(QualityMonitor, TheFinalReportCarriesSessionTrafficOnlyWhenEverySampleWasSteady) {
  for (const bool steady : {true, false}) {
    QualityRig rig;
    auto m = rig.monitor();
    m->start("7");
    // The second reading is finish's own; a counter going back makes the session unsteady.
    rig.readings = {readingOf(2, 3'000'000, 1'000'000),
                    readingOf(2, steady ? 4'000'000 : 2'000'000, 2'000'000,
                              {{"battery_opt_on", true}, {"last_error", "socket closed"}})};
    rig.minutes(1);
    auto finish = m->finish();
    rig.clock.runUntilIdle();
    ASSERT_TRUE(finish.done());
    const auto result = finish.get();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->batteryOptOn, true);
    EXPECT_EQ(result->lastErrorCode, "network");
    // After finish the monitor no longer belongs to a session.
    EXPECT_FALSE(m->serviceId());
    const auto reports = rig.named("tunnel_quality");
    ASSERT_EQ(reports.size(), 1u) << steady;
    EXPECT_EQ(reports[0]["final"], true);
    // Only the received counter goes back in the unsteady case, yet the sent bytes are withheld as
    // well.
    EXPECT_EQ(reports[0].contains("rx_bytes"), steady);
    EXPECT_EQ(reports[0].contains("tx_bytes"), steady);
    if (steady) {
      // Totals are rounded to the nearest MiB: 4,000,000 bytes is 3.81 MiB and becomes 4, and
      // 2,000,000 is 1.91 and becomes 2.
      EXPECT_EQ(reports[0]["rx_bytes"], 4'194'304);
      EXPECT_EQ(reports[0]["tx_bytes"], 2'097'152);
    }
  }
}

// Once the reader turns out to be missing, the remaining polls of the session ask no more: five
// minutes give a single read. A new start asks again.
TEST(QualityMonitor, AMissingReaderIsAskedOncePerSession) {
  QualityRig rig;
  rig.missingHandler = true;
  auto m = rig.monitor();
  m->start("7");
  rig.minutes(5);
  EXPECT_EQ(rig.reads, 1);
  EXPECT_TRUE(rig.sent.empty());
  m->start("7");
  rig.minutes(1);
  EXPECT_EQ(rig.reads, 2);
  // A monitor that never started answers none.
  auto idle = rig.monitor();
  auto finish = idle->finish();
  rig.clock.runUntilIdle();
  ASSERT_TRUE(finish.done());
  EXPECT_FALSE(finish.get());
}

// This works on a monitor that was never started. If the first reading lacks a stage, a second one
// is taken after exactly one second, hence the check at 999 ms. The reader's connected_ms comes
// out as first_byte_ms.
TEST(QualityMonitor, ConnectStagesWaitASecondForMissingStages) {
  QualityRig rig;
  auto m = rig.monitor();
  const Props partial = {{"stages", Json{{"connected_ms", 40}}.dump()}};
  const Props whole = {
      {"stages", Json{{"connected_ms", 40}, {"first_dns_ms", 5}, {"first_flow_ms", 9}}.dump()}};
  rig.readings = {partial, whole};
  auto stages = m->connectStages();
  rig.clock.advance(999ms);
  EXPECT_FALSE(stages.done());
  rig.clock.advance(1ms);
  ASSERT_TRUE(stages.done());
  EXPECT_EQ(stages.get(),
            (Props{{"first_byte_ms", 40}, {"first_dns_ms", 5}, {"first_flow_ms", 9}}));
  // A second reading of nothing keeps the first; no reading at all gives an empty map.
  rig.readings = {partial, std::nullopt};
  auto kept = m->connectStages();
  rig.clock.advance(1s);
  ASSERT_TRUE(kept.done());
  EXPECT_EQ(kept.get(), (Props{{"first_byte_ms", 40}}));
  // The queue is empty after this entry and there is no steady reading, so any further ask would
  // also get nothing.
  rig.readings = {std::nullopt};
  auto none = m->connectStages();
  rig.clock.runUntilIdle();
  ASSERT_TRUE(none.done());
  EXPECT_TRUE(none.get().empty());
}

}  // namespace
}  // namespace quelvo
