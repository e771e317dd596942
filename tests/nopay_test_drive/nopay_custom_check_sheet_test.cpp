// The custom-check sheet on scripted checks: what is read as an address and what never uses a
// check, the count of five, one check at a time, a sheet closed mid-check; and the same sheet's
// model over the real trial, where the address goes only to the trial's own probe.
#include "features/nopay/flow_c/nopay_custom_check_sheet.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/ui/nopay_tr.h"
#include "foundation/microtask.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/nopay/nopay_test_runtime.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

// A fake engine that is its own custom-check model: each check waits for the test.
class CheckingEngine : public FakeNopayEngine, public NopayCustomChecks {
 public:
  int left = kNopayCustomChecks;
  std::vector<std::string> asked;
  std::vector<Completer<NopayCheckResult>> pending;
  int customChecksLeft() const override { return left; }
  Task<NopayCheckResult> checkSite(std::string text) override {
    asked.push_back(text);
    --left;
    pending.emplace_back();
    return pending.back().future();
  }
};

class NopayCustomCheckSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    NavigatorOptions o;
    o.root = true;
    o.routes["/"] = [this](BuildContext&, const RouteSettings&) {
      return Builder([this](BuildContext& c) {
        home = &c;
        return SizedBox(0, 0);
      });
    };
    tester.pumpWidget(Navigator(std::move(o)));
    tester.pump();
  }
  void open(NopayEngine& e) {
    shown = showNopayCustomCheck(*home, e);
    spawn(shown, "custom check sheet");
    settle();
    ASSERT_TRUE(tester.exists(Key("nopay-custom-check")));
  }
  void settle() {
    tester.pumpAndSettle();
    drainMicrotasks();
    tester.pump();
  }
  void submit(const std::string& text) {
    tester.enterText(Key("nopay-custom-field"), text);
    tester.tap(Key("nopay-custom-go"));
    settle();
  }
  void answer(NopayCheckResult result) {
    ASSERT_FALSE(engine.pending.empty());
    engine.pending.back().complete(result);
    settle();
  }
  std::string status() const { return tester.textOf(Key("nopay-custom-status")); }
  std::string field() const {
    return tester.stateOf<NopayCustomCheckBodyState>(byType<NopayCustomCheckBody>())._field.text();
  }
  std::vector<std::string> resultTexts() const {
    std::vector<std::string> out;
    const auto& state = tester.stateOf<NopayCustomCheckBodyState>(byType<NopayCustomCheckBody>());
    for (const auto& [label, result] : state._results) out.push_back(label);
    return out;
  }
  std::string okText(const std::string& seconds) const {
    return tr("nopay.a2c.c3_custom_ok", {{"t", npBcTr("sec", {{"s", seconds}})}});
  }

  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
  CheckingEngine engine;
  BuildContext* home = nullptr;
  Task<void> shown;
};

TEST_F(NopayCustomCheckSheetTest, AddressesAreCheckedAndListedByHostNewestFirst) {
  open(engine);
  EXPECT_EQ(status(), npBcTr("c3_custom_left", {{"n", "5"}}));
  submit("  example.org ");
  EXPECT_EQ(engine.asked, (std::vector<std::string>{"example.org"}));
  answer({true, 2345, std::nullopt});
  submit("http://news.example.net:8080/path?q=1#top");
  answer({false, 3000, "timeout"});
  EXPECT_EQ(resultTexts(), (std::vector<std::string>{"news.example.net", "example.org"}));
  const std::string dot = npTr("decimal_point");
  EXPECT_TRUE(tester.exists(byText(okText("2" + dot + "3"))));
  EXPECT_TRUE(tester.exists(byText(tr("nopay.a2c.c3_custom_fail"))));
  // Neither the path nor the query is shown anywhere.
  EXPECT_FALSE(tester.exists(byText("path", true)));
  EXPECT_EQ(field(), "");
  EXPECT_EQ(status(), npBcTr("c3_custom_left", {{"n", "3"}}));
}

TEST_F(NopayCustomCheckSheetTest, UnreadableAddressesUseNoCheckAndKeepTheText) {
  open(engine);
  const std::string bad = npBcTr("c3_custom_bad");
  const std::vector<std::string> cases = {"ftp://example.org",   "https://user:pw@example.org",
                                          "user@example.org",    "exa mple.org",
                                          std::string(201, 'a'), "https://"};
  for (const std::string& text : cases) {
    submit(text);
    EXPECT_EQ(status(), bad) << text;
    EXPECT_EQ(field(), text);
  }
  EXPECT_TRUE(engine.asked.empty());
  EXPECT_EQ(engine.left, 5);
  // Blanks only do nothing at all: the message stays as it was.
  submit("   ");
  EXPECT_EQ(status(), bad);
  // 200 characters are still an address; the next check clears the message.
  const std::string longest = std::string(188, 'a') + ".example.org";
  ASSERT_EQ(longest.size(), 200u);
  submit(longest);
  EXPECT_EQ(engine.asked.size(), 1u);
  EXPECT_EQ(status(), npBcTr("c3_custom_left", {{"n", "4"}}));
  answer({true, 100, std::nullopt});
}

TEST_F(NopayCustomCheckSheetTest, ACheckThatThrowsIsListedAsFailed) {
  open(engine);
  submit("example.org");
  engine.pending.back().completeError(std::make_exception_ptr(std::runtime_error("gone")));
  settle();
  EXPECT_EQ(resultTexts(), (std::vector<std::string>{"example.org"}));
  EXPECT_TRUE(tester.exists(byText(tr("nopay.a2c.c3_custom_fail"))));
  submit("example.net");
  EXPECT_EQ(engine.asked.size(), 2u);  // not stuck busy
  answer({true, 100, std::nullopt});
}

TEST_F(NopayCustomCheckSheetTest, OneCheckAtATimeAndNoneAfterFive) {
  open(engine);
  submit("one.example");
  // A second submit, by the button or by the field, while the first runs.
  submit("two.example");
  tester.enterText(Key("nopay-custom-field"), "three.example");
  tester.sendKey("Return");
  settle();
  EXPECT_EQ(engine.asked, (std::vector<std::string>{"one.example"}));
  answer({true, 100, std::nullopt});
  for (int i = 0; i < 4; ++i) {
    submit("site" + std::to_string(i) + ".example");
    answer({true, 100, std::nullopt});
  }
  EXPECT_EQ(engine.asked.size(), 5u);
  EXPECT_EQ(status(), npBcTr("c3_custom_none"));
  EXPECT_FALSE(tester.isEnabled(Key("nopay-custom-field")));
  EXPECT_FALSE(tester.isEnabled(Key("nopay-custom-go")));
  tester.tap(Key("nopay-custom-go"));
  settle();
  EXPECT_EQ(engine.asked.size(), 5u);
}

TEST_F(NopayCustomCheckSheetTest, ASheetClosedMidCheckDropsTheAnswer) {
  open(engine);
  submit("example.org");
  ASSERT_EQ(engine.pending.size(), 1u);
  tapBarrier(tester);
  settle();
  ASSERT_FALSE(tester.exists(Key("nopay-custom-check")));
  EXPECT_TRUE(shown.done());
  engine.pending.back().complete({true, 500, std::nullopt});
  settle();
  EXPECT_EQ(engine.left, 4);  // the check stays counted
  // A new sheet starts empty, with the trial's count.
  open(engine);
  EXPECT_TRUE(resultTexts().empty());
  EXPECT_EQ(status(), npBcTr("c3_custom_left", {{"n", "4"}}));
}

TEST_F(NopayCustomCheckSheetTest, TheInertEngineHasNoChecks) {
  FakeNopayEngine inert;
  EXPECT_EQ(nopayCustomChecks(inert), nullptr);
  open(inert);
  EXPECT_EQ(status(), npBcTr("c3_custom_none"));
  EXPECT_FALSE(tester.isEnabled(Key("nopay-custom-field")));
  EXPECT_FALSE(tester.isEnabled(Key("nopay-custom-go")));
}

// Over the real trial: the sheet's model is the live engine's, and the typed address reaches
// only the trial's own probe client, as parsed; the event carries whether and how fast only.
TEST(NopayCustomChecksLive, TheAddressGoesOnlyToTheTrialsProbe) {
  NopayTestWorld world;
  NopayTestRuntime rt(world);
  NopayLiveEngine& engine = rt.engine();
  const auto checks = nopayCustomChecks(engine);
  ASSERT_TRUE(checks);
  EXPECT_EQ(checks->customChecksLeft(), kNopayCustomChecks);
  world.head->queued.push_back({true, 2345, std::nullopt});
  const size_t requests = world.backend.requests().size();
  Task<NopayCheckResult> checking = checks->checkSite("example.org/a?token=secret");
  ASSERT_TRUE(world.finish(checking));
  EXPECT_EQ(checking.get().ms, 2345);
  EXPECT_EQ(world.head->urls, (std::vector<std::string>{"https://example.org/a?token=secret"}));
  EXPECT_EQ(checks->customChecksLeft(), kNopayCustomChecks - 1);
  const auto logged = rt.events->named("nopay_custom_check");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], (NopayJson{{"ok", true}, {"ms", 2345}}));
  // Nothing of it went to the backend, and no log of the trial names the address.
  EXPECT_EQ(world.backend.requests().size(), requests);
  for (const auto& [name, props] : rt.events->logged)
    EXPECT_EQ(props.dump().find("example.org"), std::string::npos) << name;
}

}  // namespace
}  // namespace quelvo::testing
