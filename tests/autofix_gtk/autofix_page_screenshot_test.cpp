// The fixer's page in a 400 x 720 window over a scripted run: saves autofix_checking.png,
// autofix_ready.png, autofix_applying.png, autofix_not_helped.png, autofix_too_often.png and
// autofix_done.png in the build folder.
#include <gtest/gtest.h>

#include "../autofix/scripted_autofix_run.h"
#include "features/autofix/autofix_page.h"
#include "services/happ_connect_policy.h"
#include "support/screen_shots.h"

namespace quelvo {
namespace {

using autofix_test::ScriptedAutofixRun;

// The steps card's and the notices' fill.
constexpr uint32_t kAutofixShotCard = 0xFF131D33;

AutofixStep autofixShotStep(AutofixStepKey key, AutofixStepState state) {
  AutofixStep s;
  s.key = key;
  s.state = state;
  return s;
}

// The region is built from country before country is moved away; swapping those lines would lose
// the text. For "RU" the region is "r-RU". An empty rtt leaves the place without a time.
AutofixPlace autofixShotPlace(std::string country, std::string city, std::optional<int64_t> rtt) {
  AutofixPlace p;
  p.region = "r-" + country;
  p.city = std::move(city);
  p.country = std::move(country);
  p.rttMs = rtt;
  return p;
}

// A complete finished check that the test reuses for several phases. The order of steps matters:
// the checking picture changes entries 2, 3 and 4 by index, so a step inserted earlier would shift
// those edits to the wrong rows.
AutofixState autofixShotState() {
  AutofixState s;
  s.fixId = "fix-1";
  s.serviceId = "svc-7";
  s.status = AutofixStatus::ready;
  auto russia = autofixShotStep(AutofixStepKey::russia, AutofixStepState::warn);
  russia.cities = {{"moscow", true}, {"spb", false}};
  s.steps = {autofixShotStep(AutofixStepKey::node, AutofixStepState::ok), russia,
             autofixShotStep(AutofixStepKey::internet, AutofixStepState::ok),
             autofixShotStep(AutofixStepKey::devices, AutofixStepState::skipped),
             autofixShotStep(AutofixStepKey::solution, AutofixStepState::ok)};
  AutofixSolution split;
  split.kind = AutofixKind::splitExisting;
  split.reason = AutofixReason::foreignThrottled;
  split.entry = autofixShotPlace("RU", "Moscow", 18);
  // The exit has no rtt while the entry has 18, so the route is drawn with one time present and
  // one absent.
  split.exit = autofixShotPlace("DE", "Frankfurt", std::nullopt);
  split.tested = {"home_entry_ok", "rtt"};
  s.solution = split;
  AutofixSolution buy;
  buy.kind = AutofixKind::splitBuy;
  // The recommended mark is set on an alternative, not on the main solution.
  buy.recommended = true;
  // The purchase has to be created before its fields are written through the arrow.
  buy.purchase = AutofixPurchase();
  buy.purchase->price = "2.99";
  buy.purchase->currency = "USD";
  AutofixSolution ip;
  ip.kind = AutofixKind::changeIp;
  s.alternatives = {buy, ip};
  return s;
}

class AutofixPageScreens : public testing::ScreenTest {
 protected:
  // The policy switch is static and outlives the fixture. It is turned off before the base opens
  // anything and turned on again after the base has closed, so later tests in the same process do
  // not inherit false.
  void SetUp() override {
    HappConnectPolicy::serverEnabled.setValue(false);
    testing::ScreenTest::SetUp();
  }
  void TearDown() override {
    testing::ScreenTest::TearDown();
    HappConnectPolicy::serverEnabled.setValue(true);
  }
  // The phase is announced before a page listens. Values a test sets afterwards notify nobody, yet
  // they are shown because shot() opens the page later.
  std::shared_ptr<ScriptedAutofixRun> run(AutofixPhase phase) {
    auto r = std::make_shared<ScriptedAutofixRun>();
    r->script(phase);
    return r;
  }
  // The key names a widget that belongs to the wanted state, and the picture is taken after
  // waiting for it. The checks do not abort, so backToFirst() still runs and the next picture
  // starts from the first page.
  void shot(const char* name, const std::shared_ptr<ScriptedAutofixRun>& r, const char* key) {
    AutofixPageArgs args;
    args.controller = r;
    args.locationLabel = "Frankfurt";
    args.openAssistantWithDraft = [](std::string) {};
    args.openConnectionCheck = [] {};
    open(kAutofixPageRoute, MakeAutofixPage(args));
    EXPECT_TRUE(settleOn(key)) << name;
    EXPECT_GT(shoot(name, kAutofixShotCard, 3), 0.01) << name;
    backToFirst();
  }
};

// Each picture gets its own run, so a choice or an error cannot carry over into the next one.
TEST_F(AutofixPageScreens, SavesTheMainStates) {
  auto checking = run(AutofixPhase::checking);
  // Edits a copy to look half finished: the first two steps keep ok and warn, the third is
  // running, and the last two go from skipped and ok back to pending.
  AutofixState partial = autofixShotState();
  partial.status = AutofixStatus::running;
  partial.steps[2].state = AutofixStepState::running;
  partial.steps[3].state = AutofixStepState::pending;
  partial.steps[4].state = AutofixStepState::pending;
  checking->setState(partial);
  AutofixNetworkFacts facts;
  facts.direct = true;
  checking->setFacts(facts);
  shot("autofix_checking.png", checking, "autofix-checking-hint");

  auto ready = run(AutofixPhase::ready);
  ready->setState(autofixShotState());
  shot("autofix_ready.png", ready, "autofix-route");

  auto applying = run(AutofixPhase::applying);
  applying->setState(autofixShotState());
  applying->setChoice(2);
  shot("autofix_applying.png", applying, "autofix-apply-progress");

  auto notHelped = run(AutofixPhase::notHelped);
  notHelped->setState(autofixShotState());
  notHelped->setChoice(2);
  shot("autofix_not_helped.png", notHelped, "autofix-not-helped");

  // This run has an error and no state at all, so the page must build its failure view from the
  // code and the details value alone.
  auto often = run(AutofixPhase::failed);
  often->setError("autofix_too_often", 300);
  shot("autofix_too_often.png", often, "autofix-too-often-connection-check");

  auto done = run(AutofixPhase::done);
  done->setState(autofixShotState());
  shot("autofix_done.png", done, "autofix-done");
}

}  // namespace
}  // namespace quelvo
