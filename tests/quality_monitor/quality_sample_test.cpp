// Readings of the premium core parsed into samples, their error codes, and the window summary.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "services/diagnostics/kestrix_quality_sample.h"

namespace quelvo {
namespace {

using Json = nlohmann::json;
using Props = VpnEventProps;
using namespace std::chrono_literals;

// A fixed instant, so that samples and windows do not depend on the real clock.
const WallTime kQualityT0 = WallTime{} + std::chrono::hours(500'000);

// Dumps the metrics to text, the form the parser expects, and adds them after extra so that they
// win over an equal key.
Props rawOf(const Json& metrics, Props extra = Props::object()) {
  Props raw = std::move(extra);
  raw["metrics"] = metrics.dump();
  return raw;
}

// The well-formed reading is accepted first, which shows that each refusal below comes from its
// own defect. A bad last error refuses the whole sample, even beside good metrics.
TEST(QualitySampleParse, AbsentOrMalformedTextsGiveNoSample) {
  const Json metrics = {{"pool", {{"carriers", Json::array({{{"rtt_ms", 30}}})}}}};
  EXPECT_TRUE(KestrixQualitySample::parse(rawOf(metrics), kQualityT0));
  struct Case {
    const char* what;
    Props raw;
  };
  // Two hundred nested brackets are valid JSON, so that case is refused for its depth and not for
  // its syntax.
  const std::vector<Case> none = {
      {"metrics as an object, no stages", Props{{"metrics", metrics}}},
      {"not a map", Props::array({1, 2})},
      {"empty text", Props{{"metrics", ""}}},
      {"a list", Props{{"metrics", "[1]"}}},
      {"not JSON", Props{{"metrics", "{pool"}}},
      {"too deep", Props{{"metrics", std::string(200, '[') + std::string(200, ']')}}},
      {"a non-text last error", rawOf(metrics, Props{{"last_error", 9}})},
      {"a 25-digit code",
       rawOf(metrics, Props{{"last_error", "protocol_1234567890123456789012345"}})},
  };
  for (const auto& c : none) EXPECT_FALSE(KestrixQualitySample::parse(c.raw, kQualityT0)) << c.what;

  // 262,144 characters still count; one more and the text is ignored.
  std::string text = metrics.dump();
  // Trailing spaces are allowed in JSON, so padding changes only the length and the length alone
  // decides.
  text.resize(kQualityJsonTextMaxChars, ' ');
  EXPECT_TRUE(KestrixQualitySample::parse(Props{{"metrics", text}}, kQualityT0));
  text.push_back(' ');
  EXPECT_FALSE(KestrixQualitySample::parse(Props{{"metrics", text}}, kQualityT0));
}

// One reading with every source filled in, followed by a bare one with a session only. Fractions
// are rounded, and values of the wrong type or sign are left out of the sums.
TEST(QualitySampleParse, PoolCarriersGiveReadingsAndSessionsOnlyWithoutThem) {
  const Json metrics = {
      {"pool",
       {{"stall_count", 3},
        {"stall_max_ms", 250.5},
        {"rehomed_flows", -4},
        {"carriers", Json::array({{{"rtt_ms", 40}, {"srtt_ms", 30}, {"kernel_retrans", 2}},
                                  {{"rtt_ms", 0}, {"srtt_ms", 25}, {"kernel_rtt_ms", 0.6}},
                                  {{"rtt_ms", 0.4}, {"srtt_ms", 0}},
                                  {{"stalled", true}, {"stall_ms", 900}, {"kernel_retrans", "7"}},
                                  "skipped"})}}},
      {"sessions",
       Json::array({{{"wire_received_bytes", 1000}, {"wire_sent_bytes", 500}, {"rtt_ms", 99}}})},
      {"transport", {{"tcp_retransmits", 5}}},
      {"kestrix2",
       {{"retransmits", 1},
        {"carrier_losses", 2},
        {"carriers", Json::array({{{"srtt_ms", 60},
                                   {"rttvar_ms", 4},
                                   {"received", 10},
                                   {"sent", 20},
                                   {"stalls", 1},
                                   {"stalled_ms", 1200}}})}}}};
  const auto s = KestrixQualitySample::parse(rawOf(metrics), kQualityT0);
  ASSERT_TRUE(s);
  // The session's RTT is not read beside pool carriers; SRTT stands in below 1 ms of RTT.
  EXPECT_EQ(s->rttMs, (std::vector<int64_t>{40, 25, 60}));
  // The first carrier gives |40 - 30| = 10 and the kestrix2 carrier its rttvar of 4. The second
  // pool carrier has no usable RTT beside its SRTT, so it gives no jitter.
  EXPECT_EQ(s->jitterMs, (std::vector<int64_t>{10, 4}));
  EXPECT_EQ(s->carriers, 3);  // no "carriers" in the map: one per reading
  // Three from the pool's stall_count and one from the kestrix2 carrier; the pool carrier marked
  // as stalled adds nothing here.
  EXPECT_EQ(s->stalls, 4);
  EXPECT_EQ(s->stallMaxMs, 251);
  // The negative count of the pool adds nothing, so the 2 is the kestrix2 carrier_losses.
  EXPECT_EQ(s->rehomedFlows, 2);
  EXPECT_EQ(s->carrierStallMs, 1200);
  EXPECT_EQ(s->kernelRetrans, 2);  // a text is no number
  EXPECT_TRUE(s->kernelRtt);       // 0.6 rounds to 1
  // Sums 5 from transport and 1 from kestrix2. The byte counts below join sessions and kestrix2
  // carriers the same way: 1000 + 10 and 500 + 20.
  EXPECT_EQ(s->retransmits, 6);
  EXPECT_EQ(s->rxBytes, 1010);
  EXPECT_EQ(s->txBytes, 520);
  EXPECT_TRUE(s->live);

  const Json bare = {{"sessions", Json::array({{{"rtt_ms", 50}, {"srtt_ms", 44}}})}};
  const auto b = KestrixQualitySample::parse(rawOf(bare, Props{{"carriers", 2000},
                                                               {"live", false},
                                                               {"tunnel_generation", "g1"},
                                                               {"battery_opt_on", true},
                                                               {"link_drops", 2.5}}),
                                             kQualityT0);
  ASSERT_TRUE(b);
  // With no pool carriers the session's own RTT is used, and its jitter is |50 - 44| = 6.
  EXPECT_EQ(b->rttMs, (std::vector<int64_t>{50}));
  EXPECT_EQ(b->jitterMs, (std::vector<int64_t>{6}));
  // The count given in the map is 2000 and is cut to the maximum.
  EXPECT_EQ(b->carriers, kQualityMaxCarriers);
  EXPECT_FALSE(b->live);
  EXPECT_EQ(b->tunnelGeneration, "g1");
  EXPECT_EQ(b->batteryOptOn, true);
  EXPECT_EQ(b->linkDrops, 3);
}

// The cap applies to the kept readings, not to the carrier count, which stays at 70. A stage of
// 600,001 ms is out of range and is dropped alone, without losing the sample.
TEST(QualitySampleParse, ReadingsAreCappedAndStagesCopiedInRange) {
  Json carriers = Json::array();
  // SRTT is always one above RTT, so the difference would be negative without taking its absolute
  // value.
  for (int i = 1; i <= 70; ++i) carriers.push_back({{"rtt_ms", i}, {"srtt_ms", i + 1}});
  const Json metrics = {{"pool", {{"carriers", carriers}}},
                        {"connect", {{"connected_ms", 120}, {"first_dns_ms", 600'001}}}};
  const auto s = KestrixQualitySample::parse(rawOf(metrics), kQualityT0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->rttMs.size(), kQualityReadingsKept);
  EXPECT_EQ(s->jitterMs.size(), kQualityReadingsKept);
  EXPECT_EQ(s->carriers, 70);
  EXPECT_EQ(s->stages, (std::map<std::string, int64_t>{{"first_byte_ms", 120}}));

  // Stages of their own win over the metrics' "connect", and count without metrics.
  const Json stages = {{"connected_ms", 0}, {"first_flow_ms", 600'000}, {"first_dns_ms", 1.5}};
  const auto t = KestrixQualitySample::parse(Props{{"stages", stages.dump()}}, kQualityT0);
  ASSERT_TRUE(t);
  // Both ends of the range, 0 and 600,000, are kept; 1.5 is dropped because it is not a whole
  // number.
  EXPECT_EQ(t->stages,
            (std::map<std::string, int64_t>{{"first_byte_ms", 0}, {"first_flow_ms", 600'000}}));
  EXPECT_EQ(t->carriers, 0);
}

// Numbers are looked at before words, and upper or lower case does not matter. Where a text fits
// two classes the order decides: a rate limit after an idle timeout is limit_exceeded. Blank, none
// and unknown mean no error at all, which differs from other.
TEST(QualityErrorCode, ClassifiesNumbersThenTexts) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Protocol_9", "network"},
      {"kestrix error 3", "other"},
      {"Kestrix Error 14", "server_close"},
      {"protocol_0", "server_close"},
      {"protocol_5", "auth"},
      {"protocol_7", "limit_exceeded"},
      {"protocol_12", "idle_timeout"},
      {"Connection reset by peer", "network"},
      {"EOF", "server_close"},
      {"kestrix_retry_network:closed", "server_close"},
      {"kestrix_retry_network: gave up", "network"},
      {"rate limit exceeded after idle timeout", "limit_exceeded"},
      {"not authorized", "auth"},
      {"something odd", "other"},
      {"  Unknown ", std::nullopt},
      {"none", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(kestrixLastErrorCode(text), code) << text;
  EXPECT_EQ(kestrixLastErrorCode(std::nullopt), std::nullopt);
  // The first number is one above the largest signed 64-bit value and cannot be held; the second
  // is exactly that value.
  EXPECT_FALSE(classifyKestrixError("protocol_9223372036854775808").usable);
  EXPECT_TRUE(classifyKestrixError("protocol_9223372036854775807").usable);
}

// Holds the carrier count at 2, so a window of these samples is steady unless a test changes
// something. All other counters keep the values of an empty sample.
KestrixQualitySample sampleAt(int sec, int64_t rx, int64_t tx) {
  auto s = KestrixQualitySample::empty(kQualityT0 + std::chrono::seconds(sec));
  s.rxBytes = rx;
  s.txBytes = tx;
  s.carriers = 2;
  return s;
}

// Follows one window from raw counters to the reported figures. Counters are cumulative, so each
// figure comes from the growth since the previous sample or the baseline.
TEST(QualityWindow, SteadyWindowsCarryRatesAndTheFinalTraffic) {
  const auto base = KestrixQualitySample::empty(kQualityT0);
  auto a = sampleAt(60, 70'000, 69'999);
  a.retransmits = 10;
  a.rttMs = {10, 20};
  a.jitterMs = {1, 2};
  a.stalls = 2;
  a.stallMaxMs = 300;
  a.linkDrops = 1;
  EXPECT_FALSE(qualityWindowProps(base, false, {a}).contains("retrans_pct"));  // 139,999 bytes
  // One more byte brings the sum to 140,000, the least traffic for which a retransmission rate is
  // given.
  a.txBytes = 70'000;
  auto b = sampleAt(125, 700'000, 2'000'000);
  b.kernelRtt = true;
  b.kernelRetrans = 14;
  b.retransmits = 10;
  b.stalls = 2;
  b.stallMaxMs = 900;  // no new stall: not the window's maximum
  b.linkDrops = 1;
  const Props p = qualityWindowProps(base, true, {a, b});
  std::vector<std::string> keys;
  for (const auto& [k, v] : p.items()) keys.push_back(k);
  // The list is not alphabetical, so it fixes the order of the keys as well as which ones are
  // present.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"rtt_p50_ms", "rtt_p95_ms", "jitter_ms", "retrans_pct",
                                      "loss_pct", "stalls", "stall_max_ms", "link_drops",
                                      "carriers", "rx_bytes", "tx_bytes", "window_sec", "final"}));
  EXPECT_EQ(p["rtt_p50_ms"], 10);
  EXPECT_EQ(p["rtt_p95_ms"], 20);
  EXPECT_EQ(p["jitter_ms"], 2);                            // 1.5 rounds away from zero
  // The packets are estimated at 1400 bytes each: 2,700,000 bytes in both directions make 1928.57,
  // and 10 / 1928.57 is 0.52 percent. Loss uses sent bytes only, at 1448 per segment: 2,000,000
  // make 1381.22.
  EXPECT_DOUBLE_EQ(p["retrans_pct"].get<double>(), 0.52);  // 10 of 1928.57 packets
  EXPECT_DOUBLE_EQ(p["loss_pct"].get<double>(), 1.01);     // 14 of 1381.22 segments
  EXPECT_EQ(p["stalls"], 2);
  EXPECT_EQ(p["stall_max_ms"], 300);
  EXPECT_EQ(p["link_drops"], 1);
  EXPECT_EQ(p["rx_bytes"], 1'048'576);  // 700,000 to the nearest MiB
  EXPECT_EQ(p["tx_bytes"], 2'097'152);
  EXPECT_EQ(p["window_sec"], 125);
  EXPECT_EQ(p["final"], true);
  EXPECT_DOUBLE_EQ(qualityWindowProps(base, false, {a})["retrans_pct"].get<double>(),
                   10.0);  // 140,000 bytes: 100 packets
  // Traffic belongs to the final report only, so a steady window that is not final leaves it out.
  EXPECT_FALSE(qualityWindowProps(base, false, {a, b}).contains("rx_bytes"));
}

// Each case changes one thing in the second sample. That is enough to drop the rates and the
// traffic, while the stalls are still reported.
TEST(QualityWindow, AnUnsteadyWindowDropsRatesAndTraffic) {
  const auto base = KestrixQualitySample::empty(kQualityT0);
  auto a = sampleAt(60, 500'000, 500'000);
  a.kernelRtt = true;
  a.retransmits = 5;
  struct Case {
    const char* what;
    std::function<void(KestrixQualitySample&)> change;
  };
  const std::vector<Case> cases = {
      {"carrier count changed", [](auto& s) { s.carriers = 3; }},
      {"a counter went back", [](auto& s) { s.rxBytes = 400'000; }},
      {"more rehomed flows", [](auto& s) { s.rehomedFlows = 1; }},
  };
  for (const auto& c : cases) {
    // Built anew for each case so that changes do not add up. The first sample is shared, which is
    // why its generation is reset at the end of the loop.
    auto b = sampleAt(120, 900'000, 900'000);
    c.change(b);
    const Props p = qualityWindowProps(base, true, {a, b});
    EXPECT_FALSE(p.contains("retrans_pct")) << c.what;
    EXPECT_FALSE(p.contains("loss_pct")) << c.what;
    EXPECT_FALSE(p.contains("rx_bytes")) << c.what;
    EXPECT_FALSE(p.contains("tx_bytes")) << c.what;
    EXPECT_TRUE(p.contains("stalls")) << c.what;
    // The same change after a rebuilt tunnel is no unsteadiness.
    a.tunnelGeneration = "g1";
    b.tunnelGeneration = "g2";
    EXPECT_TRUE(qualityWindowProps(base, true, {a, b}).contains("rx_bytes")) << c.what;
    a.tunnelGeneration.reset();
  }
}

// The baseline counters are larger than the new ones on purpose. With a new generation they are
// not subtracted, so 1,000,000 received bytes count in full and round to 1 MiB.
TEST(QualityWindow, ARebuiltTunnelCountsTheNewCountersWhole) {
  auto base = sampleAt(0, 5'000'000, 5'000'000);
  base.tunnelGeneration = "g1";
  base.stalls = 9;
  base.stallMaxMs = 700;
  auto s = sampleAt(60, 1'000'000, 2'000'000);
  s.tunnelGeneration = "g2";
  s.stalls = 1;
  s.stallMaxMs = 400;
  const Props p = qualityWindowProps(base, true, {s});
  EXPECT_EQ(p["rx_bytes"], 1'048'576);
  EXPECT_EQ(p["tx_bytes"], 2'097'152);
  EXPECT_EQ(p["stalls"], 1);
  EXPECT_EQ(p["stall_max_ms"], 400);
  // Without the rebuild the same counters went back.
  s.tunnelGeneration = "g1";
  // In the same generation the stalls went from 9 to 1, which counts as 0 and not as minus 8.
  EXPECT_EQ(qualityWindowProps(base, true, {s})["stalls"], 0);
  EXPECT_FALSE(qualityWindowProps(base, true, {s}).contains("rx_bytes"));
  // An empty window reads the baseline: no span, no readings.
  const Props e = qualityWindowProps(base, false, {});
  EXPECT_EQ(e["window_sec"], 0);
  EXPECT_FALSE(e.contains("rtt_p50_ms"));
}

// The rank is rounded up: 95 percent of two values is 1.9, so the second is taken, while 50
// percent is exactly 1 and takes the first. The input need not be sorted, 0 gives the smallest
// value, and an empty list gives none.
TEST(QualityWindow, PercentileByNearestRank) {
  EXPECT_EQ(percentile({10, 20}, 95), 20);
  EXPECT_EQ(percentile({10, 20}, 50), 10);
  EXPECT_EQ(percentile({30, 10, 20}, 0), 10);
  EXPECT_EQ(percentile({30, 10, 20}, 100), 30);
  EXPECT_EQ(percentile({}, 50), std::nullopt);
  // Half a MiB is 524,288 bytes; one byte less rounds down to 0, and the half itself rounds up.
  EXPECT_EQ(roundToMiB(524'287), 0);
  EXPECT_EQ(roundToMiB(524'288), 1'048'576);
}

}  // namespace
}  // namespace quelvo
