// The split exit warnings as views: what each shows, which controls it enables, and the
// impressions it reports (one per down exit), plus the reach badges' display rule.
#include "widgets/split/split_exit_notices.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/split/location_badges.h"
#include "widgets/ui_events.h"

namespace quelvo {
namespace {

// Renders the split exit notices in a widget tester and checks their texts, enabled controls,
// callbacks and reported events. An Impressions object registers a hook that captures its own
// address and removes it on destruction, so it must not be copied or moved, and a second one alive
// at the same time would take over the hook. It has to exist before the first show, or the first
// event is lost. Each show replaces the view before it within the same tester, which lets a test
// see whether a changed view reports again. The badge rule at the end needs no widgets.
struct Impressions {
  std::vector<nlohmann::ordered_json> shown;
  Impressions() {
    ui_events::setHookForTest([this](const std::string& name, const nlohmann::ordered_json& p) {
      if (name == "ui_notice_shown") shown.push_back(p);
    });
  }
  ~Impressions() { ui_events::setHookForTest(nullptr); }
};

// An empty city leaves the names empty and makes the location ", Somewhere", which the place name
// test uses for its fallback. The callback runs last, so it can overwrite any field before the
// service becomes const.
ActiveServicePtr splitExitNoticesService(std::string id, std::string city,
                                         std::function<void(ActiveServiceFields&)> more = {}) {
  ActiveServiceFields f{.id = std::move(id), .location = city + ", Somewhere"};
  if (!city.empty()) f.cityNames = {{"en", city}, {"ru", city + " (ru)"}};
  // Tested first, because calling an empty std::function throws.
  if (more) more(f);
  return std::make_shared<const ActiveService>(std::move(f));
}
// What makes a service count as down is that splitExit is set. The one id given serves as both
// entry and via, and the notices take the name of the bypass from it.
ActiveServicePtr down(std::string id, std::string city, std::string via, bool others = false) {
  return splitExitNoticesService(
      std::move(id), std::move(city), [via, others](ActiveServiceFields& f) {
        f.splitExit = SplitExitStatus{.entry = via, .via = via, .othersExit = others};
      });
}

void show(WidgetTester& t, Widget w) {
  t.pumpWidget(Align({.alignment = Alignment::topCenter(), .child = w}));
  t.pump(Duration(150));
}

TEST(SplitExitFunctions, DownExitsLeaveOutGuestsAndCompaniesAndPlacesFallBack) {
  // 3 and 5 are the account's own and down. 2 is a guest and 4 has an organisation, so both are
  // left out although splitExit is set on them as well, and 1 has no splitExit.
  const ActiveServiceList all{
      splitExitNoticesService("1", "Amsterdam"),
      down("3", "Frankfurt", "1"),
      splitExitNoticesService("2", "",
                              [](ActiveServiceFields& f) {
                                f.access = "guest";
                                f.splitExit = SplitExitStatus{.entry = "1", .via = "1"};
                              }),
      splitExitNoticesService("4", "",
                              [](ActiveServiceFields& f) {
                                f.corporateOrganizationId = "org";
                                f.splitExit = SplitExitStatus{.entry = "1", .via = "1"};
                              }),
      down("5", "", "1"),
  };
  const ActiveServiceList downs = downSplitExits(all);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0]->id, "3");
  EXPECT_EQ(downs[1]->id, "5");
  // Shared pointers are compared, so the lookup must return the very object from the list and not
  // an equal copy.
  EXPECT_EQ(splitExitService(all, "5"), all[4]);
  // An unknown id gives a null pointer, which the place name function below accepts and turns into
  // empty text.
  EXPECT_FALSE(splitExitService(all, "9"));
  EXPECT_EQ(splitExitPlaceNameIn("ru", all[1]), "Frankfurt (ru)");
  EXPECT_EQ(splitExitPlaceNameIn("en", all[4]), ", Somewhere") << "no city names: the location";
  EXPECT_EQ(splitExitPlaceNameIn("en", nullptr), "");
}

TEST(SplitExitDownCard, TwoExitsMakeOneCardAndTwoImpressions) {
  WidgetTester t;
  Impressions log;
  // 3 is bypassed through 1, which is in the list as Amsterdam; 5 names 9, which no service here
  // has. With 3 first, the card for both can name a bypass, while 5 on its own cannot.
  const ActiveServiceList services{splitExitNoticesService("1", "Amsterdam"),
                                   down("3", "Frankfurt", "1", true), down("5", "Tokyo", "9")};
  int dismissed = 0, opened = 0;
  show(t, SplitExitDownCard({.onDismiss = [&] { ++dismissed; },
                             .exits = {services[1], services[2]},
                             .services = services,
                             .onOpen = [&] { ++opened; }}));
  EXPECT_TRUE(t.exists(byText(trArgs("split_exit_card_title_many", {"Frankfurt, Tokyo"}))));
  EXPECT_TRUE(t.exists(byText(trArgs("split_exit_card_others", {"Amsterdam"}))))
      << "the first exit's others flag and bypass";
  ASSERT_EQ(log.shown.size(), 2u);
  // A set, because the test fixes which exits are reported but not their order.
  std::set<std::string> ids;
  for (const auto& p : log.shown) {
    EXPECT_EQ(p["reason"], "split_exit_unavailable");
    EXPECT_EQ(p["severity"], "warning");
    EXPECT_EQ(p["presentation"], "banner");
    ids.insert(p["service_id"].get<std::string>());
  }
  EXPECT_EQ(ids, (std::set<std::string>{"3", "5"}));
  EXPECT_LE(t.sizeOf(byKey(Key("split-exit-card"))).width, kSplitExitCardMaxWidth);
  // Dismissing calls the callback and does not remove the card by itself, so the open button can
  // still be tapped afterwards. Hiding the card is left to the owner.
  t.tap(byKey(Key("split-exit-dismiss")));
  t.tap(byKey(Key("split-exit-card-open")));
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(opened, 1);

  // One exit, compact: its own title, no body; a bypass naming no service still shows the text.
  show(t, SplitExitDownCard({.compact = true, .exits = {services[2]}, .services = services}));
  EXPECT_TRUE(t.exists(byText(trArgs("split_exit_card_title", {"Tokyo"}))));
  EXPECT_FALSE(t.exists(byText(trArgs("split_exit_card_rules", {""}))));
  // The same exit without compact does have the body, so its absence above is due to the compact
  // form and not to the unnamed bypass.
  show(t, SplitExitDownCard({.exits = {services[2]}, .services = services}));
  EXPECT_TRUE(t.exists(byText(trArgs("split_exit_card_rules", {""}))));
  EXPECT_FALSE(t.isEnabled(byKey(Key("split-exit-card-open")))) << "no open callback";
}

TEST(SplitExitStrip, ATapOpensAndAChangedViaIsReportedAgain) {
  WidgetTester t;
  Impressions log;
  int opened = 0;
  const auto strip = [&](std::string via) {
    const ActiveServiceList services{splitExitNoticesService("1", "Amsterdam"),
                                     down("3", "Frankfurt", via)};
    // The list ends with the lambda, but exits holds its own shared pointer, so the service
    // outlives it.
    return SplitExitStrip({.exits = {services[1]}, .onOpen = [&] { ++opened; }});
  };
  show(t, strip("1"));
  EXPECT_TRUE(t.exists(byText(trArgs("split_exit_card_title", {"Frankfurt"}))));
  t.tap(byKey(Key("split-exit-strip")));
  EXPECT_EQ(opened, 1);
  // The exit id is still 3 and only the bypass has changed, yet this must add a second report to
  // the first. Telling notices apart by the exit id alone would miss it.
  show(t, strip("2"));
  EXPECT_EQ(log.shown.size(), 2u);
}

TEST(SplitExitStatusPanel, StepsAreNumberedFromOneWithoutALineAfterTheLast) {
  WidgetTester t;
  Impressions log;
  int restarted = 0;
  // The middle step has no callback: its button is disabled, but the step is still drawn and
  // counted, so the last one gets number 3.
  show(t, SplitExitStatusPanel(
              {.placeName = "Amsterdam",
               .serviceId = "1486",
               .steps = {{"R", "r", "Restart", [&] { ++restarted; }, Key("split-exit-restart")},
                         {"I", "i", "IP", nullptr, Key("split-exit-change-ip")},
                         {"L", "l", "Move", [] {}, Key("split-exit-change-location")}}}));
  EXPECT_TRUE(t.exists(byText(trArgs("split_exit_panel_body", {"Amsterdam"}))));
  EXPECT_TRUE(t.exists(byText("3")));
  EXPECT_TRUE(t.exists(byKey(Key("split-exit-step-line-2"))));
  EXPECT_FALSE(t.exists(byKey(Key("split-exit-step-line-3"))));
  EXPECT_FALSE(t.isEnabled(byKey(Key("split-exit-change-ip"))));
  t.tap(byKey(Key("split-exit-restart")));
  EXPECT_EQ(restarted, 1);
  // Counted before the next show, since that panel is for another service id.
  ASSERT_EQ(log.shown.size(), 1u);
  EXPECT_EQ(log.shown[0]["reason"], "split_exit_unavailable_panel");
  EXPECT_EQ(log.shown[0]["service_id"], "1486");

  show(t, SplitExitStatusPanel({.placeName = "Oslo", .serviceId = "7", .othersExit = true}));
  EXPECT_TRUE(t.exists(byText(trArgs("split_exit_panel_body_others", {"Oslo"}))));
  EXPECT_TRUE(t.exists(byText(tr("split_exit_panel_footer"))));
  // The prefix covers the steps and the lines between them, so without steps no part of the list
  // may be drawn, while body and footer remain.
  EXPECT_FALSE(t.exists(byKeyPrefix("split-exit-step-")));

  // Place name and service id may be left out, and the step is drawn all the same.
  show(t, SplitExitStatusPanel({.steps = {{"R", "r", "Restart", [] {}, Key("k")}}}));
  EXPECT_TRUE(t.exists(byKey(Key("split-exit-step-1"))));
  EXPECT_FALSE(t.exists(byKey(Key("split-exit-step-line-1")))) << "one step: no line";
}

TEST(SplitExitRulesBanner, EachExitOpensItself) {
  WidgetTester t;
  Impressions log;
  const ActiveServiceList services{splitExitNoticesService("1", "Amsterdam"),
                                   down("3", "Frankfurt", "1"), down("5", "Tokyo", "1")};
  std::vector<std::string> opened;
  show(t, SplitExitRulesBanner(
              {.exits = {services[1], services[2]},
               .services = services,
               .onOpen = [&](const ActiveServicePtr& s) { opened.push_back(s->id); }}));
  // Tokyo is the second exit, so finding its text shows that the banner does not stop at the first
  // one. Both exits are bypassed through 1, hence Amsterdam.
  EXPECT_TRUE(t.exists(byText(trArgs("split_exit_rules_banner", {"Tokyo", "Amsterdam"}))));
  // The button's key ends in the id of its exit, and the callback receives that service, so a tap
  // on 5 must open 5 and nothing else.
  t.tap(byKey(Key("split-exit-rules-open-5")));
  EXPECT_EQ(opened, (std::vector<std::string>{"5"}));
  // One report for each exit; the tap in between adds none.
  EXPECT_EQ(log.shown.size(), 2u);
  EXPECT_EQ(log.shown[0]["reason"], "split_exit_unavailable_rules");
}

TEST(SplitMissingExitWarnings, TheCardAndTheBannerWithAndWithoutAChoice) {
  WidgetTester t;
  Impressions log;
  int opened = 0, chosen = 0;
  // A missing exit has no service to name, so the impression carries the id of the entry instead.
  show(t, SplitMissingExitCard({.onOpen = [&] { ++opened; }, .entryServiceId = "1485"}));
  EXPECT_TRUE(t.exists(byText(tr("split_missing_body"))));
  t.tap(byKey(Key("split-missing-card-open")));
  EXPECT_EQ(opened, 1);
  show(t, SplitMissingExitCard({.compact = true, .entryServiceId = "1485"}));
  EXPECT_FALSE(t.exists(byText(tr("split_missing_body"))));

  // Without onChoose the banner is still shown, but its button is disabled.
  show(t, SplitMissingExitBanner({.count = 2, .entryServiceId = "1485"}));
  EXPECT_TRUE(t.exists(byKey(Key("split-missing-banner"))));
  EXPECT_FALSE(t.isEnabled(byKey(Key("split-missing-choose"))));
  // Only the callback is new here. Count and entry are unchanged, so the view is rebuilt without
  // another report and the total below stays at two.
  show(t, SplitMissingExitBanner(
              {.count = 2, .onChoose = [&] { ++chosen; }, .entryServiceId = "1485"}));
  EXPECT_TRUE(t.isEnabled(byKey(Key("split-missing-choose"))));
  t.tap(byKey(Key("split-missing-choose")));
  EXPECT_EQ(chosen, 1);
  ASSERT_EQ(log.shown.size(), 2u) << "the card once (compact is the same notice), the banner once";
  EXPECT_EQ(log.shown[0]["reason"], "split_missing_exit");
  EXPECT_EQ(log.shown[0]["service_id"], "1485");
  EXPECT_EQ(log.shown[1]["reason"], "split_missing_exit_rules");
}

TEST(SplitExitRowNotice, ShowsTheBypassAndReportsInline) {
  WidgetTester t;
  Impressions log;
  show(t, SizedBox({.width = 300, .child = SplitExitRowNotice("Amsterdam", "1486")}));
  EXPECT_TRUE(t.exists(byText(trArgs("split_exit_row", {"Amsterdam"}))));
  ASSERT_EQ(log.shown.size(), 1u);
  // The row has its own reason and is reported as inline, which keeps it apart from the card's
  // banner reports in the same event.
  EXPECT_EQ(log.shown[0]["reason"], "split_exit_unavailable_row");
  EXPECT_EQ(log.shown[0]["presentation"], "inline");
}

// The cases show an order of precedence. A recommendation hides both RU badges, and a warning
// hides the ok badge. A place in Russia gets no badge even when it is marked as reachable, nor
// does a city without a package. A chosen city leaves the warning out and can show only the ok
// badge.
TEST(LocationBadges, TheDisplayRule) {
  using P = LocationBadgePlace;
  struct Case {
    const char* name;
    LocationBadgeFacts facts;
    double scale;
    // For recommended, false stands for the full badge and true for the compact one, so false does
    // not mean that the badge is hidden. The limit includes 1.15: that scale still gives the full
    // badge, 1.2 the compact one.
    LocationBadges badges;
  } cases[] = {
      {"recommended: never an RU badge",
       {.recommended = true, .ruWarning = true, .reachesFromRussia = true},
       1.0,
       {.recommended = false}},
      {"recommended at 1.15 is full", {.recommended = true}, 1.15, {.recommended = false}},
      {"recommended above it is compact", {.recommended = true}, 1.2, {.recommended = true}},
      {"warned country", {.ruWarning = true, .reachesFromRussia = true}, 1, {.ruWarning = true}},
      {"reachable country", {.reachesFromRussia = true}, 1, {.ruOk = true}},
      {"Russia never works from Russia", {.russia = true, .reachesFromRussia = true}, 1, {}},
      {"city with a warned package",
       {.place = P::city, .ruWarning = true, .reachesFromRussia = true},
       1,
       {.ruWarning = true}},
      {"reachable city", {.place = P::city, .reachesFromRussia = true}, 1, {.ruOk = true}},
      {"city without a package", {.place = P::city, .hasPackage = false}, 1, {}},
      {"Russian city", {.place = P::city, .russia = true, .reachesFromRussia = true}, 1, {}},
      {"chosen city shows only the ok note", {.place = P::chosenCity, .ruWarning = true}, 1, {}},
      {"reachable chosen city",
       {.place = P::chosenCity, .reachesFromRussia = true},
       1,
       {.ruOk = true}},
  };
  // The name is added to the failure message because the cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(locationBadges(c.facts, c.scale), c.badges) << c.name;

  VpnCountry partial;
  partial.flag = "fi";
  // Partial reach is enough for a country to count as reachable.
  partial.ruReach = "partial";
  EXPECT_TRUE(countryBadgeFacts(partial).reachesFromRussia);
  VpnPackage package;
  package.ruReach = "ok";
  EXPECT_TRUE(locationBadges(cityBadgeFacts(partial, package), 1).ruOk);
  // The same country without a package gives no ok badge, so a city does not inherit one from its
  // country's reach.
  EXPECT_FALSE(locationBadges(cityBadgeFacts(partial, std::nullopt), 1).ruOk);
}

}  // namespace
}  // namespace quelvo
