// The split exit warnings in a 400 x 720 window: saves split_exit_card_one.png, _card_two,
// _card_compact, _strip, _row, _panel, _rules, split_missing_card.png, split_missing_banner.png
// and location_badges.png in the build folder.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "support/screen_shots.h"
#include "widgets/basic.h"
#include "widgets/split/location_badges.h"
#include "widgets/split/split_exit_notices.h"

namespace quelvo {
namespace {

// Serves both as the background of the pages and, for the badges, as the colour looked for in the
// picture.
constexpr uint32_t kPage = 0xFF0A1220;
constexpr uint32_t kSplitExitScreenshotCardFill = 0xFF231C14;

// The city is used twice, as location and as English name, so it is copied while the id and the
// flag are moved.
ActiveServicePtr place(std::string id, std::string city, std::string flag) {
  ActiveServiceFields f{.id = std::move(id), .location = city, .flag = std::move(flag)};
  f.cityNames = {{"en", city}};
  return std::make_shared<const ActiveService>(std::move(f));
}
// Builds a service whose exit is down. The same id fills both entry and via, which describes an
// exit reached straight from its entry. With others set, it is marked as the exit for all
// remaining traffic.
ActiveServicePtr down(std::string id, std::string city, std::string via, bool others = false) {
  ActiveServiceFields f{.id = std::move(id), .location = city};
  f.cityNames = {{"en", city}};
  f.splitExit = SplitExitStatus{.entry = via, .via = via, .othersExit = others};
  return std::make_shared<const ActiveService>(std::move(f));
}

// Built once and shared by the tests, which pick entries by position: 0 is the working Amsterdam
// entry, 1 and 2 are the down exits behind it. Keep that order when adding places.
const ActiveServiceList& services() {
  static const ActiveServiceList all{place("1485", "Amsterdam", "nl"),
                                     down("1486", "Frankfurt", "1485"),
                                     down("1487", "New York", "1485", true)};
  return all;
}

class SplitExitScreens : public testing::ScreenTest {
 protected:
  // Puts the widgets in a stretched column on the page colour, so each warning takes the full
  // width inside the padding. The route stays open until shot() leaves it.
  void showOnPage(const char* route, Widgets children) {
    open(route, Container({.padding = EdgeInsets::symmetric(12, 60),
                           .color = Color::argb(kPage),
                           .child = Column(std::move(children),
                                           {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .spacing = 16})}));
  }
  // Call it after showOnPage. Both checks are EXPECTs, so a failed one still lets backToFirst run
  // and the next picture starts from the first route. The file name is added to the message
  // because all failures report the same lines here.
  void shot(const char* name, const char* key) {
    EXPECT_NE(driver->find(key), nullptr) << name;
    EXPECT_GT(shoot(name, kSplitExitScreenshotCardFill, 3), 0.01) << name;
    backToFirst();
  }
};

TEST_F(SplitExitScreens, SavesTheDownExitWarnings) {
  const auto& all = services();
  // One exit first, then two, since the card words a single down exit and several of them
  // separately. The whole service list goes along so that the card can look up the entry behind
  // the id 1485.
  showOnPage("/one",
             {SplitExitDownCard(
                 {.onDismiss = [] {}, .exits = {all[1]}, .services = all, .onOpen = [] {}})});
  shot("split_exit_card_one.png", "split-exit-card");
  showOnPage(
      "/two",
      {SplitExitDownCard(
          {.onDismiss = [] {}, .exits = {all[1], all[2]}, .services = all, .onOpen = [] {}})});
  shot("split_exit_card_two.png", "split-exit-card");
  showOnPage("/compact", {SplitExitDownCard({.compact = true,
                                             .onDismiss = [] {},
                                             .exits = {all[1]},
                                             .services = all,
                                             .onOpen = [] {}})});
  shot("split_exit_card_compact.png", "split-exit-card");
  // The row notice shares the picture with the strip, but only the strip's key is checked.
  showOnPage("/strip",
             {SplitExitStrip({.exits = {all[1], all[2]}, .onOpen = [] {}, .onDismiss = [] {}}),
              SplitExitRowNotice("Amsterdam", "1486")});
  shot("split_exit_strip.png", "split-exit-strip");
  // The handler takes an argument, unlike the other onOpen callbacks; the generic parameter spares
  // naming its type.
  showOnPage(
      "/rules",
      {SplitExitRulesBanner({.exits = {all[1], all[2]}, .services = all, .onOpen = [](auto&) {}})});
  shot("split_exit_rules.png", "split-exit-rules-banner");
}

TEST_F(SplitExitScreens, SavesThePanelWithThreeSteps) {
  // Each step lists title, text, button label, action and key, in that order. The middle one has a
  // null action, so the picture shows a step without a handler between two that have one.
  showOnPage(
      "/panel",
      {SplitExitStatusPanel(
          {.placeName = "Amsterdam",
           .serviceId = "1486",
           .steps = {{tr("split_exit_step_restart_title"), tr("split_exit_step_restart_text"),
                      tr("split_exit_step_restart_button"), [] {}, Key("split-exit-restart")},
                     {tr("split_exit_step_ip_title"), tr("split_exit_step_ip_text"),
                      tr("split_exit_step_ip_button"), nullptr, Key("split-exit-change-ip")},
                     {tr("split_exit_step_location_title"), tr("split_exit_step_location_text"),
                      tr("split_exit_step_location_button"), [] {},
                      Key("split-exit-change-location")}}})});
  shot("split_exit_panel.png", "split-exit-panel");
}

TEST_F(SplitExitScreens, SavesTheMissingExitWarningsAndTheBadges) {
  // The full card and the compact one stand on one page, so a single picture compares them.
  showOnPage(
      "/missing",
      {SplitMissingExitCard({.onOpen = [] {}, .onDismiss = [] {}, .entryServiceId = "1485"}),
       SplitMissingExitCard(
           {.onOpen = [] {}, .onDismiss = [] {}, .compact = true, .entryServiceId = "1485"})});
  shot("split_missing_card.png", "split-missing-card");
  // The same banner with and without onChoose, to show both forms below each other.
  showOnPage("/banner",
             {SplitMissingExitBanner({.count = 1, .onChoose = [] {}, .entryServiceId = "1485"}),
              SplitMissingExitBanner({.count = 1, .entryServiceId = "1485"})});
  shot("split_missing_banner.png", "split-missing-banner");

  // Opened without showOnPage, because that helper stretches its children. Here the column aligns
  // to the start and each badge sits in its own Row, which keeps it at its natural width.
  open("/badges",
       Container(
           {.padding = EdgeInsets::symmetric(24, 80),
            .color = Color::argb(kPage),
            .child = Column({Row({RecommendedBadge(false)}), Row({RecommendedBadge(true)}),
                             Row({RuWarningBadge()}), Row({RuOkBadge()})},
                            {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 14})}));
  EXPECT_NE(driver->find("location-recommended"), nullptr);
  EXPECT_NE(driver->find("location-ru-ok"), nullptr);
  // Small badges leave most of the window empty, so this check looks for the page colour, and its
  // limit is 0.5 instead of the 0.01 used for the cards.
  EXPECT_GT(shoot("location_badges.png", kPage, 2), 0.5);
}

}  // namespace
}  // namespace quelvo
