// Whole picks on a scripted world that end without a winner, with a prepared pair connect, or
// after a tunnel or confirm failure.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pick_world.h"

namespace quelvo::testing {
namespace {

TEST(NopayPickerTest, EndingsWithoutAWinnerFollowTheTimeLeft) {
  struct Case {
    const char* name;
    Duration startedAgo;
    NopayError error;
    Kind kind;
    std::optional<NopayErrorCode> errorCode;
  };
  const Case cases[] = {
      {"all failed with 10 s left", ms(35000), pickError(NopayErrorCode::candidateUnavailable, 409),
       Kind::allFailed, std::nullopt},
      {"all failed with 2 s left", ms(42800), pickError(NopayErrorCode::candidateUnavailable, 409),
       Kind::budget, std::nullopt},
      {"the server's budget answer", ms(0), pickError(NopayErrorCode::budget, 409), Kind::budget,
       NopayErrorCode::budget},
      {"an answer not worth another candidate", ms(0), pickError(NopayErrorCode::revoked, 403),
       Kind::error, NopayErrorCode::revoked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PickWorld w;
    w.start.singles = {pickSingle("s1"), pickSingle("s2")};
    w.world.probeOk("s1", 100);
    w.world.probeOk("s2", 100);
    w.world.connects["s1"] = {{ms(100), c.error}};
    w.world.connects["s2"] = {{ms(100), c.error}};
    w.startedAgo = c.startedAgo;
    const NopayPickResult r = w.runToEnd();
    EXPECT_EQ(pickKind(r), c.kind);
    ASSERT_TRUE(r.failure);
    EXPECT_EQ(r.failure->error.has_value(), c.errorCode.has_value());
    if (c.errorCode) {
      EXPECT_EQ(r.failure->error->code(), *c.errorCode);
      EXPECT_EQ(w.connectKeys(), (std::vector<std::string>{"s1"}));
      EXPECT_EQ(w.world.stopsDone, 1);  // a fatal ending stops the tunnel
    }
  }
}

TEST(NopayPickerTest, APreparedPairConnectIsUsedOnlyWithinItsLease) {
  struct Case {
    const char* name;
    int64_t leaseS;
    Duration singleTry;
    bool used;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"fresh", 90, ms(500), true, {"e1#1", "s1"}},
      {"older than its lease minus 5 s", 10, ms(6000), false, {"e1#1", "s1", "e1#1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PickWorld w;
    w.start.singles = {pickSingle("s1")};
    w.start.entries = {pickEntry("e1", "PL")};
    w.start.pairAvailable = true;
    w.start.prepare = true;
    w.world.probeOk("s1", 100);
    w.world.probeOk("e1", 100);
    w.world.connects["e1#1"] = {{ms(100), std::nullopt, false, c.leaseS}};
    NopayTunnelOutcome down;
    down.errStage = "handshake";
    down.errCode = "timeout";
    w.world.tunnels = {{c.singleTry, down}};
    const NopayPickResult r = w.runToEnd();
    EXPECT_EQ(w.connectKeys(), c.keys);
    EXPECT_TRUE(w.world.connectCalls[0].request.prepare);
    EXPECT_EQ(w.world.connectCalls[0].request.pairReason, std::nullopt);
    EXPECT_EQ(r.decision, NopayPickDecision::pair);
    EXPECT_TRUE(r.prepared);
    EXPECT_EQ(r.preparedUsed, c.used);
    const auto prepared = w.world.eventsNamed("nopay_pair_prepared");
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_TRUE(prepared[0]["ok"].get<bool>());
    EXPECT_EQ(prepared[0]["used"].get<bool>(), c.used);
    EXPECT_TRUE(w.world.eventsNamed("nopay_connect_attempt")[0]["prepared"].get<bool>());
  }
}

TEST(NopayPickerTest, TunnelAndConfirmFailuresEndTheTryOrThePick) {
  struct Case {
    const char* name;
    std::function<void(ScriptedPickWorld&)> script;
    std::optional<Kind> failure;
    std::vector<std::string> keys;
    std::vector<NopayAttemptRecord> attempts;
  };
  const auto tunnelFails = [](const char* stage, const char* code) {
    NopayTunnelOutcome o;
    o.errStage = stage;
    o.errCode = code;
    return ScriptedPickWorld::Tunnel{ms(500), o};
  };
  const Case cases[] = {
      {"permission refused",
       [&](auto& s) { s.tunnels = {tunnelFails("permission", "os_denied")}; },
       Kind::permissionDenied,
       {"s1"},
       {{"L-s1", "os_denied"}}},
      {"system extension approval",
       [&](auto& s) {
         s.tunnels = {tunnelFails("tunnel_start", "SYSTEM_EXTENSION_APPROVAL_REQUIRED")};
       },
       Kind::sysextApproval,
       {"s1"},
       {{"L-s1", "SYSTEM_EXTENSION_APPROVAL_REQUIRED"}}},
      {"system extension location",
       [&](auto& s) { s.tunnels = {tunnelFails("tunnel_start", "sysext_location")}; },
       Kind::sysextLocation,
       {"s1"},
       {{"L-s1", "sysext_location"}}},
      {"other tunnel failure: the next single",
       [&](auto& s) { s.tunnels = {tunnelFails("handshake", "timeout")}; },
       std::nullopt,
       {"s1", "s2"},
       {{"L-s1", "timeout"}, {"L-s2", {}}}},
      {"confirm timed out once",
       [](auto& s) {
         s.confirms = {{ms(100), NopayError(NopayErrorCode::timeout)}};
       },
       std::nullopt,
       {"s1"},
       {{"L-s1", {}}}},
      {"confirm lease lapsed: the same single again",
       [](auto& s) {
         s.confirms = {{ms(100), NopayError(NopayErrorCode::leaseLapsed, 409)}};
       },
       std::nullopt,
       {"s1", "s1"},
       {{"L-s1", "lease_lapsed"}, {"L-s1", {}}}},
      {"confirm refused",
       [](auto& s) {
         s.confirms = {{ms(100), NopayError(NopayErrorCode::expired, 410)}};
       },
       Kind::error,
       {"s1"},
       {{"L-s1", "expired"}}},
      {"checks failed: the next single",
       [](auto& s) {
         s.checkRuns = {{ms(300), {NopayCheckCategory::foreign}}};
       },
       std::nullopt,
       {"s1", "s2"},
       {{"L-s1", "checks_failed"}, {"L-s2", {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PickWorld w;
    w.start.singles = {pickSingle("s1"), pickSingle("s2")};
    w.world.probeOk("s1", 100);
    w.world.probeOk("s2", 120);
    c.script(w.world);
    const NopayPickResult r = w.runToEnd();
    EXPECT_EQ(pickKind(r), c.failure);
    EXPECT_EQ(w.connectKeys(), c.keys);
    EXPECT_EQ(r.attempts, c.attempts);
    EXPECT_EQ(w.world.stopsDone, w.world.stops);
  }
}

TEST(NopayPickerTest, CancelCutsOnlyTheRacedWaits) {
  struct Case {
    const char* name;
    std::function<void(PickWorld&)> setup;
    int64_t cancelAtMs;
    std::optional<Kind> failure;
    int64_t endMs;
  };
  const Case cases[] = {
      {"tunnel start", [](PickWorld&) {}, 400, Kind::cancelled, 400},
      {"check run", [](PickWorld&) {}, 800, Kind::cancelled, 800},
      {"confirm: a confirmed try wins",
       [](PickWorld& w) {
         w.world.confirms = {{ms(500), std::nullopt}};
       },
       1200, std::nullopt, 1500},
      {"busy wait",
       [](PickWorld& w) {
         w.world.connects["s1"] = {{ms(100), pickError(NopayErrorCode::busy)}};
       },
       1000, Kind::cancelled, 2200},
      {"plan callback",
       [](PickWorld& w) {
         w.onMeasured = [](NopayPickMeasurement) -> Task<std::optional<NopayPickPlan>> {
           Task<void> thinking = sleep(std::chrono::seconds(5));
           co_await thinking;
           co_return NopayPickPlan{};
         };
       },
       1000, Kind::cancelled, 5100},
      {"prepare wait",
       [](PickWorld& w) {
         w.start.entries = {pickEntry("e1", "PL")};
         w.start.pairAvailable = true;
         w.start.prepare = true;
         w.world.probeOk("e1", 100);
         w.world.connects["s1"] = {{ms(100), pickError(NopayErrorCode::candidateUnavailable, 409)}};
         w.world.connects["e1#1"] = {{ms(100), std::nullopt, true}};
       },
       1000, Kind::cancelled, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PickWorld w;
    w.start.singles = {pickSingle("s1")};
    w.world.probeOk("s1", 100);
    c.setup(w);
    scheduler().after(ms(c.cancelAtMs), [&w] { w.picker.cancel(); });
    const NopayPickResult r = w.runToEnd();
    EXPECT_EQ(pickKind(r), c.failure);
    EXPECT_EQ(w.msNow(), c.endMs);
    EXPECT_EQ(w.world.stopsDone, w.world.stops);
  }
}

TEST(NopayPickerTest, ARefusedExitSwitchMovesOnOrEndsThePick) {
  struct Case {
    const char* name;
    NopayError error;
    std::optional<Kind> failure;
    std::vector<std::string> keys;
  };
  using C = NopayErrorCode;
  const Case cases[] = {
      {"candidate unavailable",
       pickError(C::candidateUnavailable, 409),
       std::nullopt,
       {"E#1", "F#1"}},
      {"network", pickError(C::network), std::nullopt, {"E#1", "F#1"}},
      {"timeout", pickError(C::timeout), std::nullopt, {"E#1", "F#1"}},
      {"switch limit", pickError(C::switchLimit, 429), std::nullopt, {"E#1", "F#1"}},
      {"too soon", pickError(C::rateLimited, 429, 30), std::nullopt, {"E#1", "F#1"}},
      {"revoked", pickError(C::revoked, 403), Kind::error, {"E#1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PickWorld w;
    w.start.entries = {pickEntry("E", "PL", {{1, "NL"}, {2, "FI"}}), pickEntry("F", "PL")};
    w.start.pairAvailable = true;
    w.world.probeOk("E", 100);
    w.world.probeOk("F", 150);
    w.world.checkRuns = {{ms(300), {NopayCheckCategory::foreign}}};
    w.world.switches = {{ms(100), c.error}};
    const NopayPickResult r = w.runToEnd();
    EXPECT_EQ(pickKind(r), c.failure);
    EXPECT_EQ(w.connectKeys(), c.keys);
    ASSERT_EQ(w.world.switchCalls.size(), 1u);
    EXPECT_EQ(w.world.switchCalls[0].first.exitRank, 2);
    EXPECT_EQ(w.world.switchCalls[0].second, ms(2000));
    const auto failed = w.world.eventsNamed("nopay_connect_result");
    ASSERT_GE(failed.size(), 2u);
    EXPECT_EQ(failed[1]["err_stage"].get<std::string>(), "profile");
    EXPECT_EQ(w.world.stopsDone, w.world.stops);
    EXPECT_GE(w.world.stops, 1);
  }
}

}  // namespace
}  // namespace quelvo::testing
