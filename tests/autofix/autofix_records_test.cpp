// The records of a fix attempt read from the backend's answers, and the order of their solutions.
#include "models/autofix_records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace quelvo {
namespace {

// The main solution goes first and the alternatives after it, so one comparison covers both which
// offers survived parsing and their order.
std::vector<std::string> kinds(const AutofixState& state) {
  std::vector<std::string> out;
  if (state.solution) out.emplace_back(wireName(state.solution->kind));
  for (const auto& a : state.alternatives) out.emplace_back(wireName(a.kind));
  return out;
}

// A rejected record marks the test as failed but still returns an empty state, so the caller never
// dereferences an empty optional. ASSERT_TRUE would not compile here, as it needs a function
// returning void.
AutofixState stateOf(const char* text) {
  const auto state = AutofixState::fromJson(RecordJson::parse(text));
  EXPECT_TRUE(state) << text;
  return state.value_or(AutofixState{});
}

TEST(AutofixRecords, SolutionsThatKeepTheRouteComeFirst) {
  // The lone alternative is promoted to the main solution, and the status turns from no_solution
  // to ready with it. The 7 is not an object and takes no index, so split_buy gets 1, with 0 left
  // for the main solution. It also inherits the record's fix id.
  const auto alone =
      stateOf(R"({"fix_id":"f1","status":"no_solution","alternatives":[7,{"kind":"split_buy"}]})");
  EXPECT_EQ(alone.status, AutofixStatus::ready);
  ASSERT_TRUE(alone.solution);
  EXPECT_EQ(alone.solution->kind, AutofixKind::splitBuy);
  EXPECT_EQ(alone.solution->index, 1) << "its place among the objects";
  EXPECT_EQ(alone.solution->fixId, "f1");

  // Both splits move ahead of the server's own change_ip, the existing one before the one to buy.
  // The unknown kind is dropped without failing the record.
  EXPECT_EQ(kinds(stateOf(R"({"fix_id":"f2","status":"ready","solution":{"kind":"change_ip"},
      "alternatives":[{"kind":"split_buy"},{"kind":"nonsense"},{"kind":"split_existing"}]})")),
            (std::vector<std::string>{"split_existing", "split_buy", "change_ip"}));
  // The kestrix_filtered reason exempts change_ip from the reordering: it stays first even against
  // a split that the server recommends.
  const auto kept = stateOf(R"({"fix_id":"f3","status":"ready",
      "solution":{"kind":"change_ip","reason":"kestrix_filtered"},
      "alternatives":[{"kind":"split_buy","recommended":true}]})");
  EXPECT_EQ(kinds(kept), (std::vector<std::string>{"change_ip", "split_buy"}));

  // A split made on the device joins only when the server offers none, and keeps its index.
  AutofixSolution synthesized;
  synthesized.kind = AutofixKind::splitBuy;
  synthesized.index = -1;
  const auto withOwn =
      stateOf(R"({"fix_id":"f4","status":"ready","solution":{"kind":"change_ip"}})")
          .prioritizeRoutePreservingSolutions(synthesized);
  EXPECT_EQ(kinds(withOwn), (std::vector<std::string>{"split_buy", "change_ip"}));
  EXPECT_EQ(withOwn.solution->index, -1);
  // Sorting moves change_ip into the alternatives but leaves its index at 0. An index names the
  // offer's place in the server's answer, not its place in the sorted list, so the two must not be
  // mixed up.
  EXPECT_EQ(withOwn.alternatives[0].index, 0);
}

TEST(AutofixRecords, LenientFields) {
  const auto state = stateOf(R"({"fix_id":" f9 ","service_id":12,"status":"odd","reason":"all_ok",
      "error":"  ","escalated":"true",
      "steps":[{"key":"node","state":"weird","cities":[{"city":"Oslo","ok":true},{"city":""}]},
               {"key":"moon","state":"ok"},{"key":"internet","state":" ok "}],
      "solution":{"kind":"device","device_action":"app_location","reason":"device_extension",
                  "same_price":null,"tested":[" russia_open ","",3],
                  "exit":{"region":"","city":""},
                  "entry":{"city":"Riga","country":"lv","rtt_ms":"41","service_id":"7",
                           "city_names":[{"lang":"ru","name":"Рига"},{"lang":"","name":"x"}]},
                  "purchase":{"package_id":"LV","currency":"eur","term":"x","period":""}}})");
  // Ids are trimmed and a numeric id becomes text. An unfamiliar status maps to unknown instead of
  // rejecting the record, and an error made of blanks counts as no error.
  EXPECT_EQ(state.fixId, "f9");
  EXPECT_EQ(state.serviceId, "12");
  EXPECT_EQ(state.status, AutofixStatus::unknown);
  EXPECT_TRUE(state.allOk);
  EXPECT_FALSE(state.escalated) << "only the JSON true";
  EXPECT_FALSE(state.error);
  ASSERT_EQ(state.steps.size(), 2u) << "an unknown key drops its step";
  // An unreadable state falls back to pending and keeps its step, whereas an unreadable key drops
  // the step. A city without a name is dropped as well.
  EXPECT_EQ(state.steps[0].state, AutofixStepState::pending);
  ASSERT_EQ(state.steps[0].cities.size(), 1u);
  EXPECT_TRUE(state.steps[0].cities[0].ok);
  ASSERT_TRUE(state.step(AutofixStepKey::internet));
  EXPECT_EQ(state.step(AutofixStepKey::internet)->state, AutofixStepState::ok);
  EXPECT_FALSE(state.step(AutofixStepKey::russia));

  ASSERT_TRUE(state.solution);
  const auto& s = *state.solution;
  // The device_action field wins over the reason sent beside it: app_location decides although the
  // reason says device_extension.
  EXPECT_EQ(s.reason, AutofixReason::deviceAppLocation);
  // A null same_price reads as true; the explicit false further down reads as false.
  EXPECT_TRUE(s.samePrice);
  // Entries are trimmed, the empty one is dropped and the number 3 is kept as text.
  EXPECT_EQ(s.tested, (std::vector<std::string>{"russia_open", "3"}));
  EXPECT_FALSE(s.exit) << "no region and no city";
  ASSERT_TRUE(s.entry);
  // The country is raised to upper case, and the quoted "41" is read as a number. The service id
  // sits inside the entry object but ends up on the solution, as entryServiceId.
  EXPECT_EQ(s.entry->country, "LV");
  EXPECT_EQ(s.entry->rttMs, 41);
  EXPECT_EQ(s.entryServiceId, "7");
  ASSERT_EQ(s.entry->cityNames.size(), 1u);
  ASSERT_TRUE(s.purchase);
  // Unusable purchase fields get defaults: the term "x" becomes 1 and the empty period becomes
  // month.
  EXPECT_EQ(s.purchase->currency, "EUR");
  EXPECT_EQ(s.purchase->term, 1);
  EXPECT_EQ(s.purchase->period, "month");

  // These inputs give no record at all: an empty fix id, an array where an object belongs, and
  // null.
  EXPECT_FALSE(AutofixState::fromJson(RecordJson::parse(R"({"fix_id":""})")));
  EXPECT_FALSE(AutofixStarted::fromJson(RecordJson::parse("[1]")));
  EXPECT_FALSE(AutofixPurchase::fromJson(nullptr));
  const auto same = RecordJson::parse(R"({"kind":"change_ip","same_price":false})");
  EXPECT_FALSE(AutofixSolution::fromJson(same, 0)->samePrice);
  EXPECT_EQ(AutofixApplyResult::fromJson(RecordJson::parse(R"({"next":"local_protocol"})"))->next,
            AutofixNext::localProtocol);
  // An unfamiliar next step becomes none, so a new server value does not fail the parse.
  EXPECT_EQ(AutofixApplyResult::fromJson(RecordJson::parse(R"({"next":"fly"})"))->next,
            AutofixNext::none);
}

}  // namespace
}  // namespace quelvo
