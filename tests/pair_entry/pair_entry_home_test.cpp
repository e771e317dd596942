// The pair entry card in the mounted home page: shown in the card slot for the selected paired
// exit, its button opens the choice page and the exit is refreshed once that page closed, and its
// close control puts the notice away.
#include "fakes/iso_time.h"
#include "fakes/pair_entry_routes.h"
#include "features/pair_entry/entry_choice_page.h"
#include "features/pair_entry/pair_entry_watch.h"
#include "home/home_harness.h"
#include "localization/translations.h"
#include "pages/home/view/home_view_seams.h"
#include "pages/pair_entry/pair_entry_wiring.h"
#include "widgets/buttons/card_close_button.h"
#include "widgets/buttons/pressable.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

class PairEntryHomeTest : public HomeHarness {
 protected:
  PairEntryHomeTest() {
    HomeViewSeams::resetForTest();
    PairEntryWatch::resetForTest();
    installPairEntryHomeCard();
    installPairEntryPages(pages());
    // Home rebuilds on the watch's changes, as the wiring has it.
    homeSeams().listenPairEntryWatch.replace([](HomeListener listener) {
      return PairEntryWatch::instance().addListener(std::move(listener));
    });
    fakes::installPairEntryRoutes(*backend, state);
  }
  ~PairEntryHomeTest() override {
    unmount();
    HomeViewSeams::resetForTest();
    PairEntryWatch::resetForTest();
  }
  // The exit's trial ends two days from the fake clock's now.
  void holdTrial() {
    const auto until =
        std::chrono::floor<std::chrono::seconds>(scheduler().wallNow() + std::chrono::hours(48));
    json body = fakes::pairEntrySampleOptions(12, "");
    body["current_entry"]["trial"]["until"] = formatUtcIso(until);
    {
      std::lock_guard lock(state->mu);
      state->options["12"] = body;
    }
    PairEntryWatch::instance().put(*EntryOptions::fromJson(body));
  }
  static std::string formatUtcIso(WallTime at) { return fakes::isoTime(at); }
  bool shown(const std::string& key) { return tester.exists(byKey(Key(key))); }
  // The collapsed location sheet lies over the slot in the headless window: press the card's
  // controls through the widgets they placed.
  void press(const std::string& key) {
    Element* e = tester.find(byKey(Key(key)));
    ASSERT_NE(e, nullptr) << key;
    e->widget().as<PressableWidget>()->o.onPressed();
  }
  size_t fetches() const { return backend->requests("GET", "/services/12/entry-options").size(); }

  std::shared_ptr<fakes::PairEntryFakeState> state = std::make_shared<fakes::PairEntryFakeState>();
};

TEST_F(PairEntryHomeTest, TheSelectedExitsCardOpensTheChoiceAndClosesAway) {
  answerServices(json::array(
      {serviceJson("12", {{"location", "Amsterdam"}}),
       serviceJson("31", {{"is_ru_auto_pair_entry", true}, {"paired_exit_service_id", 12}})}));
  holdTrial();
  tester.pumpWidget(
      Navigator({.routes = {{"/", [this](BuildContext&, const RouteSettings&) { return page(); }}},
                 .root = true}));
  settle();
  ASSERT_TRUE(until([&] { return shown("pair-entry-card"); }));
  EXPECT_EQ(tester.textOf(byKey(Key("pair-entry-card-title"))),
            tr("pe_remind_days.other", {{"count", "2"}}));
  EXPECT_FALSE(shown("pair-entry-card-body")) << "home's card is compact";

  press("pair-entry-card-button");
  ASSERT_TRUE(until([&] { return shown("pair-entry-choice"); }));
  EXPECT_EQ(fetches(), 0u);
  // The page's slide-in ends before its back control is tapped.
  tester.pump(Duration(600));
  tester.tap(byKey(Key("pair-entry-choice-back")));
  ASSERT_TRUE(until([&] { return fetches() == 1u; }));
  tester.pump(Duration(600));
  EXPECT_FALSE(shown("pair-entry-choice"));
  ASSERT_TRUE(until([&] { return shown("pair-entry-card"); }));

  Element* close = tester.find(byTypeName("CardCloseButton"));
  ASSERT_NE(close, nullptr);
  close->widget().as<CardCloseButtonWidget>()->o.onPressed();
  ASSERT_TRUE(until([&] { return !shown("pair-entry-card"); }));
  EXPECT_EQ(PairEntryWatch::instance().noticeFor("12"), std::nullopt);
}

}  // namespace
}  // namespace quelvo::testing
