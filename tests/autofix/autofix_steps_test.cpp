// The rows of the fixer's steps card and summary: local steps from the measurement, the server
// keys' states while checking, reach chips and probe labels, and the summary's worst state.
#include "features/autofix/autofix_steps.h"

#include <gtest/gtest.h>

#include "features/autofix/autofix_progress_views.h"
#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"

namespace quelvo {
namespace {

using S = AutofixStepState;

// Key and state are fixed at russia and ok, so titles and chips in these tests depend on the
// cities alone.
AutofixStep autofixStepsWithCities(std::vector<AutofixProbe> cities) {
  AutofixStep step;
  step.key = AutofixStepKey::russia;
  step.state = S::ok;
  step.cities = std::move(cities);
  return step;
}

TEST(AutofixSteps, LocalStepsFromTheMeasurement) {
  // With nothing measured and nothing running there are no rows. While the measurement runs, a
  // single spinning direct row stands in for the result.
  EXPECT_TRUE(_localSteps(std::nullopt, false, false).empty());
  const auto running = _localSteps(std::nullopt, true, false);
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].id, "direct");
  EXPECT_EQ(running[0].state, S::running);

  // The stuck flag outranks tunnel = true, so the tunnel row fails. The direct row is skipped
  // although direct is true. Setting the third argument softens the tunnel's failure to a warning.
  AutofixNetworkFacts stuck;
  stuck.wasConnected = true;
  stuck.stuck = true;
  stuck.tunnel = true;
  stuck.direct = true;
  auto rows = _localSteps(stuck, false, false);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, "tunnel");
  EXPECT_EQ(rows[0].state, S::fail);
  EXPECT_EQ(rows[1].state, S::skipped);
  EXPECT_EQ(_localSteps(stuck, false, true)[0].state, S::warn);

  // A device that was not connected gets no tunnel row, and its dead direct network is the
  // failure. Once wasConnected is set, the first row is skipped instead of failed.
  AutofixNetworkFacts off;
  off.direct = false;
  rows = _localSteps(off, false, false);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].state, S::fail);
  off.wasConnected = true;
  EXPECT_EQ(_localSteps(off, false, false)[0].state, S::skipped);
}

TEST(AutofixSteps, WorstAndSummaryStates) {
  // Fail outranks warn, and warn outranks running and ok. Ok also beats pending, so a step still
  // waiting does not hide a result that is already in.
  EXPECT_EQ(_worst({S::pending, S::ok}), S::ok);
  EXPECT_EQ(_worst({S::skipped}), S::skipped);
  EXPECT_EQ(_worst({S::ok, S::running, S::warn}), S::warn);
  EXPECT_EQ(_worst({S::warn, S::fail}), S::fail);

  AutofixState state;
  AutofixStep node;
  node.state = S::ok;
  state.steps.push_back(node);
  AutofixNetworkFacts facts;
  facts.wasConnected = true;
  facts.tunnel = false;
  // The server calls the node ok, but the device's own tunnel carried nothing, so the summary
  // shows a failure. While the node is settling, the same facts give a warning. A key with no
  // step, such as devices, reads as skipped.
  EXPECT_EQ(_summaryState(state, facts, AutofixStepKey::node), S::fail);
  state.nodeSettling = true;
  EXPECT_EQ(_summaryState(state, facts, AutofixStepKey::node), S::warn);
  EXPECT_EQ(_summaryState(state, facts, AutofixStepKey::devices), S::skipped);
}

TEST(AutofixSteps, ReachChipsAndProbeLabels) {
  // Without a Russian city the probes collapse into one chip named after the VPN's place. Its
  // state is the worst of them: frankfurt passed and paris failed, so the chip is not ok. The name
  // is trimmed, and an empty one becomes VPN.
  const auto foreign = autofixStepsWithCities({{"frankfurt", true}, {"paris", false}});
  EXPECT_EQ(_stepTitle(AutofixStepKey::russia, &foreign), tr("autofix_step_reach"));
  auto chips = autofixReachChips(foreign, "  Riga ");
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_EQ(chips[0].label, "Riga");
  EXPECT_FALSE(chips[0].ok);
  EXPECT_EQ(autofixReachChips(foreign, "")[0].label, "VPN");

  // Moscow in the list switches to the Russian title and to one chip per city. Krasnodar shows its
  // id with a capital letter instead of a translated name.
  const auto russian = autofixStepsWithCities({{"moscow", true}, {"krasnodar", false}});
  EXPECT_EQ(_stepTitle(AutofixStepKey::russia, &russian), tr("autofix_step_russia"));
  chips = autofixReachChips(russian, "Riga");
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0].label, tr("autofix_city_moscow"));
  EXPECT_EQ(chips[1].label, "Krasnodar");
  EXPECT_FALSE(chips[1].ok);

  // Known ids have fixed spellings. Others get a capital first letter and spaces for underscores,
  // so my_site becomes My site. An empty id has no first letter to raise and stays empty.
  EXPECT_EQ(_probeLabel({"whatsapp", true}, false, true), "WhatsApp");
  EXPECT_EQ(_probeLabel({"my_site", true}, false, true), "My site");
  EXPECT_EQ(_probeLabel({"yekaterinburg", true}, true, false), "Yekaterinburg");
  EXPECT_EQ(_probeLabel({"quelvo-kestrix", true}, false, false), "KESTRIX");
  EXPECT_EQ(_probeLabel({"", true}, true, false), "");
}

TEST(AutofixSteps, TheCardRunsTheLocalRowThenTheNodeWhileChecking) {
  WidgetTester t;
  std::optional<AutofixState> none;
  t.pumpWidget(
      Column({AutofixStepsCard({.state = &none, .checking = true, .localRunning = true})}));
  EXPECT_TRUE(t.exists(byKey(Key("autofix-local-direct"))));
  // One spinner at a time: while the local row runs, the node waits as pending. When the local
  // part ends, the node runs, with or without a state, and later keys such as russia stay pending.
  EXPECT_EQ(t.count(byKey(Key("running"))), 1u);
  EXPECT_EQ(autofixCardStateOf(none, AutofixStepKey::node, true, true), S::pending);
  EXPECT_EQ(autofixCardStateOf(none, AutofixStepKey::node, true, false), S::running);
  EXPECT_EQ(autofixCardStateOf(AutofixState(), AutofixStepKey::node, true, false), S::running);
  EXPECT_EQ(autofixCardStateOf(AutofixState(), AutofixStepKey::russia, true, false), S::pending);

  // A skipped russia step without cities leaves the card.
  std::optional<AutofixState> skipped = AutofixState();
  AutofixStep russia;
  russia.key = AutofixStepKey::russia;
  russia.state = S::skipped;
  skipped->steps.push_back(russia);
  EXPECT_EQ(autofixShownStepKeys(skipped).size(), 4u);
  // Without a state all five rows are listed, so the card starts at full length and the russia row
  // leaves once its skip is known.
  EXPECT_EQ(autofixShownStepKeys(none).size(), 5u);
}

TEST(AutofixSteps, TheHeadersStatusLine) {
  // The phases share a few lines: notHelped reads as ready and forceStopping as checking.
  // Unconfirmed has no line, and the second argument removes the line even in the ready phase.
  EXPECT_EQ(autofixStatusKey(AutofixPhase::notHelped, false), "autofix_status_ready");
  EXPECT_EQ(autofixStatusKey(AutofixPhase::forceStopping, false), "autofix_status_checking");
  EXPECT_EQ(autofixStatusKey(AutofixPhase::unconfirmed, false), std::nullopt);
  EXPECT_EQ(autofixStatusKey(AutofixPhase::ready, true), std::nullopt);
}

}  // namespace
}  // namespace quelvo
