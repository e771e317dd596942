/*
 * Feeds JSON to the trial models' parsers and compares the values that come out, with no daemon,
 * network or clock involved. The inputs run from an empty object to wrongly typed fields, so the
 * expectations fix which bad values fall back to a default and which one throws. Some models are
 * also written back to JSON, where the exact text counts, key order included.
 */
#include "features/nopay/models/trial_status.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

using nlohmann::json;

TEST(TrialStatus, AnEmptyObjectGivesTheDefaults) {
  const TrialStatus s = TrialStatus::fromJson(json::object());
  EXPECT_EQ(s.trialId, 0);
  EXPECT_EQ(s.state, NopayTrialState::unknown);
  EXPECT_EQ(s.sessionNo, 1);
  EXPECT_EQ(s.capS, 1800);
  EXPECT_EQ(s.switchesLeft, 2);
  EXPECT_TRUE(s.leaseSynced);
  EXPECT_FALSE(s.hasActiveService);
  EXPECT_FALSE(s.endReason);
  EXPECT_FALSE(s.carryover);
  EXPECT_FALSE(s.ipv6);
  EXPECT_FALSE(s.remainingS);
}

// Numbers lose their fraction: 42.8 gives 42 and 300.5 gives 300. A value of the wrong type counts
// as absent, so the text "3" leaves session_no at 1 and false leaves cap_s at 1800. Flags accept
// only a JSON boolean: "true" leaves paused false, and 1 leaves kept false.
TEST(TrialStatus, ReadsEveryKindOfKeyLeniently) {
  const TrialStatus s = TrialStatus::fromJson(json::parse(R"({
    "trial_id": 42.8, "state": "active", "active": true, "flow": "B", "arm": "x", "mode": "pair",
    "session_no": "3", "server_now": "2026-03-01T10:00:00Z", "expires_at": 5,
    "remaining_s": 300.5, "cap_s": false, "paused": "true", "lease_synced": false,
    "entry": {"cid": "e1", "label": "Riga", "rank": 2.6}, "exit": "x",
    "end_reason": "meteor", "has_active_service": "yes", "carryover": [1],
    "ipv6": {"available": true}, "pair_switch": {"country": "DE", "home": true},
    "switches_unlimited": true, "ended_unseen": true, "kept": 1})"));
  EXPECT_EQ(s.trialId, 42);
  EXPECT_EQ(s.state, NopayTrialState::active);
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.flow, NopayFlow::b);
  EXPECT_EQ(s.mode, NopayMode::pair);
  EXPECT_EQ(s.sessionNo, 1);
  ASSERT_TRUE(s.serverNow);
  EXPECT_FALSE(s.expiresAt);
  EXPECT_EQ(s.remainingS, 300);
  EXPECT_EQ(s.capS, 1800);
  EXPECT_FALSE(s.paused);
  EXPECT_FALSE(s.leaseSynced);
  ASSERT_TRUE(s.entry);
  EXPECT_EQ(s.entry->cid, "e1");
  EXPECT_EQ(s.entry->rank, 2);
  EXPECT_FALSE(s.exit);
  // An unrecognised word still sets a reason, unlike an absent key, which leaves the field empty.
  // Code that only asks whether a reason exists therefore sees one here.
  EXPECT_EQ(s.endReason, NopayEndReason::unknown);
  EXPECT_FALSE(s.hasActiveService);
  EXPECT_FALSE(s.carryover);
  // The JSON names only "available"; the second flag comes out true without being sent.
  EXPECT_EQ(s.ipv6, (NopayIpv6State{true, true}));
  EXPECT_EQ(s.pairSwitch, (NopayPairSwitchRef{"DE", "", "", true}));
  EXPECT_TRUE(s.switchesUnlimited);
  EXPECT_TRUE(s.endedUnseen);
  EXPECT_FALSE(s.kept);
  EXPECT_EQ(TrialStatus::fromJson(json::parse(R"({"has_active_service": false})")).hasActiveService,
            false);
}

// Wire words match by exact case. An unmatched word becomes `unknown` for a state, but
// `nopayMatchWire` returns no value, and a missing end reason stays missing instead of turning
// into `unknown`.
TEST(TrialStatus, WireEnumerations) {
  EXPECT_EQ(nopayTrialStateFromWire("paused"), NopayTrialState::paused);
  EXPECT_EQ(nopayTrialStateFromWire("PAUSED"), NopayTrialState::unknown);
  EXPECT_EQ(nopayEndReasonFromWire("traffic_cap"), NopayEndReason::trafficCap);
  EXPECT_EQ(nopayEndReasonFromWire(std::nullopt), std::nullopt);
  EXPECT_EQ(nopayMatchWire<NopayFlow>("a"), std::nullopt);
  EXPECT_EQ(nopayWire(NopayStopReason::signedInExisting), "signed_in_existing");
  EXPECT_EQ(nopayWire(NopayHeartbeatPhase::pauseStart), "pause_start");
  for (const char* word : {"wifi", "cellular", "ethernet", "unknown"}) {
    EXPECT_EQ(NopayNetwork::forStart(word), word);
  }
  EXPECT_EQ(NopayNetwork::forStart("5g"), "unknown");
  EXPECT_EQ(NopayNetwork::forStart(std::nullopt), "unknown");
}

TEST(TrialStatus, DeadlineResultWarningsAndStatus) {
  struct Case {
    const char* warn;
    // Entries that are not numbers are dropped one by one, and the default pair 120, 60 appears
    // only when nothing usable is left: [300.9, "x", 60] keeps 300 and 60, while ["x"] falls back.
    std::vector<int64_t> expected;
  } cases[] = {
      {R"([300.9, "x", 60])", {300, 60}},
      {R"([300, "x", 30.9])", {300, 30}},
      {"[]", {120, 60}},
      {R"(["x"])", {120, 60}},
      {"7", {120, 60}},
  };
  for (const auto& c : cases) {
    json answer = {{"status", json::object()}, {"warn_at_s", json::parse(c.warn)}};
    EXPECT_EQ(NopayDeadlineResult::fromJson(answer).warnAtS, c.expected) << c.warn;
  }
  const auto r = NopayDeadlineResult::fromJson(
      json::parse(R"({"status": {"trial_id": 7}, "deadline_ms": 1700000000123})"));
  EXPECT_EQ(r.status.trialId, 7);
  ASSERT_TRUE(r.deadline());
  // The last three digits of 1700000000123 must survive as .123, so the deadline keeps its
  // milliseconds.
  EXPECT_EQ(nopayTimeString(*r.deadline()), "2023-11-14T22:13:20.123Z");
  try {
    // "status" is the strict field here: an array in its place throws instead of giving a default
    // status. Without the ADD_FAILURE below, a parse that did not throw would pass unnoticed.
    NopayDeadlineResult::fromJson(json::parse(R"({"status": []})"));
    ADD_FAILURE();
  } catch (const NopayFormatException& e) {
    EXPECT_EQ(e.text(), "status: object expected");
  }
}

// Ids are kept as text: the number 12.7 becomes "12", and a boolean becomes an empty string. The
// bare 3 in the list is dropped, which leaves two locations, and a location without a role counts
// as an exit.
TEST(Carryover, IdsLocationsAndRoundTrip) {
  const Carryover c = Carryover::fromJson(json::parse(R"({
    "locations": [{"group_id": 12.7, "city_id": true, "package_id": 5, "country": "DE"},
                  3, {"role": "entry", "group_id": "g2"}],
    "exit_only": {"group_id": 9, "city_id": "c9"}, "direct": {"country": "RU", "on": true}})"));
  EXPECT_EQ(c.mode, "single");
  EXPECT_EQ(c.quantity, 1);
  ASSERT_EQ(c.locations.size(), 2u);
  EXPECT_EQ(c.locations[0].groupId, "12");
  EXPECT_EQ(c.locations[0].cityId, "");
  EXPECT_EQ(c.locations[0].role, "exit");
  ASSERT_TRUE(c.exit());
  EXPECT_EQ(c.exit()->country, "DE");
  ASSERT_TRUE(c.entry());
  EXPECT_EQ(c.entry()->groupId, "g2");
  EXPECT_EQ(c.exitOnly->groupId, "9");

  const std::string once = c.toJson().dump();
  // The first writing has already normalised the ids, so a second pass must reproduce it byte for
  // byte. The comparison of objects below also covers fields that the text might leave out.
  EXPECT_EQ(Carryover::fromJson(json::parse(once)).toJson().dump(), once);
  EXPECT_EQ(Carryover::fromJson(json::parse(once)), c);

  const Carryover onlyEntry =
      Carryover::fromJson(json::parse(R"({"locations": [{"role": "entry"}]})"));
  // The exit is looked up by role, so a lone entry location is not handed out in its place.
  EXPECT_FALSE(onlyEntry.exit());
  EXPECT_EQ(Carryover::fromJson(json::object()).toJson().dump(),
            R"({"mode":"single","quantity":1,"locations":[],"exit_only":null,"direct":null})");
}

TEST(NopayRouteNode, WritesAllSixKeys) {
  EXPECT_EQ(NopayRouteNode::fromJson(json::object()).toJson().dump(),
            R"({"cid":null,"label":"","country":"","country_name":"","city_name":"","rank":null})");
  EXPECT_EQ(NopayRoute::fromJson(std::nullopt), NopayRoute{});
}

}  // namespace
}  // namespace quelvo
