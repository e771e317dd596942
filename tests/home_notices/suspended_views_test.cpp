// The suspended services' views: the notice card's featured service and texts, the rows by state
// and tier, and when the load-error card shows.
#include "widgets/suspended_services/suspended_views.h"

#include <gtest/gtest.h>

#include "../session/session_harness.h"
#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "utils/service_dates.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/navigator.h"
#include "widgets/suspended_services/suspended_seams.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// Services differ only in id, restore date and tier. Price and address are filled in for each one,
// so when a row lacks them it is the view that left them out and not the data.
SuspendedService stopped(std::string id, std::optional<WallTime> until = std::nullopt,
                         std::string tier = "personal") {
  SuspendedService s;
  s.id = std::move(id);
  s.tier = std::move(tier);
  s.locationName = "Warsaw, Poland";
  s.country = "Poland";
  s.flag = "pl";
  s.location = "Warsaw, Poland";
  s.ipv4 = "203.0.113.9";
  s.price = "4.99";
  s.currency = "USD";
  s.restoreUntil = until;
  return s;
}

// Mounts the notice card, the section and the combined view one at a time under a navigator.
// Signing in first gives the load-error test a current revision and owner to compare with.
class SuspendedViewsTest : public SessionTest {
 protected:
  SuspendedViewsTest() : tester(&clock) {
    Translations::setLocale(LocaleTag::parse("en_US"));
    HomeNoticeSeams::resetForTest();
    signIn(token("acc-1", "s1"), "refresh-1");
  }
  ~SuspendedViewsTest() override {
    // The view is unmounted and its pending work drained before the seams are put back, so nothing
    // still mounted can call a restored seam.
    tester.pumpWidget(SizedBox(0, 0));
    clock.runUntilIdle();
    HomeNoticeSeams::resetForTest();
  }
  // A fresh page each time (a kept navigator would keep its first page).
  void show(Widget w) {
    tester.pumpWidget(SizedBox(0, 0));
    // The page builder captures the widget by value, since it runs after this call has handed the
    // tree over and may run again on a rebuild.
    tester.pumpWidget(Navigator({.routes = {{"/",
                                             [w](BuildContext&, const RouteSettings&) {
                                               return Align(
                                                   {.alignment = Alignment::topLeft(),
                                                    .child = SizedBox({.width = 420, .child = w})});
                                             }}},
                                 .root = true}));
    tester.pumpAndSettle();
  }
  // Uses the same locale as the constructor sets, so expected dates match what the views print.
  std::string date(WallTime t) { return formatServiceDate(t, "en_US"); }

  WidgetTester tester;
  // The clock belongs to the base class and is already built when this is initialised. All restore
  // dates are offsets from this one moment.
  const WallTime now = clock.wallNow();
};

TEST_F(SuspendedViewsTest, OneUndatedServiceNamesItsPlaceWithoutShowAll) {
  std::vector<std::string> renewed;
  // A single service gets the singular title, and without a restore date the body names the place
  // instead. There is nothing more to list, so the show-all button is absent.
  show(SuspendedNoticeCard({.services = {stopped("5")},
                            .onRenew = [&](SuspendedService s) { renewed.push_back(s.id); }}));
  EXPECT_EQ(tester.textOf(Key("suspended-banner-title")), tr("suspended_banner_title_one"));
  EXPECT_EQ(
      tester.textOf(Key("suspended-banner-body")),
      tr("suspended_banner_body_one_nodate", {{"place", suspendedPlace(stopped("5")).title()}}));
  EXPECT_FALSE(tester.exists(Key("suspended-banner-show")));
  tester.tap(Key("suspended-banner-renew"));
  EXPECT_EQ(renewed, std::vector<std::string>{"5"});
}

TEST_F(SuspendedViewsTest, OfThreeWithTwoDatedTheEarliestDatedIsFeatured) {
  std::vector<std::string> renewed;
  int shown = 0;
  // Service 3 ends in 24 h and service 2 in 72 h, so 3 is featured although it comes last; the
  // undated service 1 does not win by being first. The body's date and the renew button must both
  // refer to that same service.
  show(SuspendedNoticeCard(
      {.services = {stopped("1"), stopped("2", now + 72h), stopped("3", now + 24h)},
       .onRenew = [&](SuspendedService s) { renewed.push_back(s.id); },
       .onShowAll = [&] { ++shown; }}));
  EXPECT_EQ(tester.textOf(Key("suspended-banner-title")),
            trPlural("suspended_banner_title_many", 3, {{"count", "3"}}));
  EXPECT_EQ(tester.textOf(Key("suspended-banner-body")),
            tr("suspended_banner_body_many", {{"date", date(now + 24h)}}));
  tester.tap(Key("suspended-banner-renew"));
  EXPECT_EQ(renewed, std::vector<std::string>{"3"});
  tester.tap(Key("suspended-banner-show"));
  EXPECT_EQ(shown, 1);

  // Dated services come first, soonest ahead, and undated ones follow in the order given: d at 1
  // h, b at 5 h, then a and c.
  const auto order = sortedByRestoreDate(
      {stopped("a"), stopped("b", now + 5h), stopped("c"), stopped("d", now + 1h)});
  std::vector<std::string> ids;
  for (const auto& s : order) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"d", "b", "a", "c"}));
}

TEST_F(SuspendedViewsTest, RowsFollowTheirStateAndTier) {
  // The three rows cover three cases: a restoration under way, a free service that may be deleted,
  // and a paid one that may not.
  SuspendedService restoring = stopped("10", now + 48h);
  restoring.renewalAction = "restoring";
  restoring.canDelete = false;
  SuspendedService free = stopped("11", now + 24h, "free");
  // The tier has blanks and a capital letter on purpose. The row still treats it as not free: it
  // shows the address and, further down, the "Personal" badge.
  SuspendedService business = stopped("12", std::nullopt, " Business ");
  business.canDelete = false;
  show(SuspendedServicesSection({.services = {restoring, free, business}}));

  // The count includes the service that is being restored.
  EXPECT_EQ(tester.textOf(Key("suspended-section-title")), tr("suspended_section_title") + " · 3");
  // Restoring: no price, no restore line, only the refresh button.
  EXPECT_FALSE(tester.exists(Key("suspended-price-10")));
  EXPECT_FALSE(tester.exists(Key("suspended-restore-10")));
  EXPECT_TRUE(tester.exists(Key("suspended-reload-10")));
  EXPECT_FALSE(tester.exists(Key("suspended-renew-10")));
  EXPECT_FALSE(tester.exists(Key("suspended-delete-10")));
  EXPECT_EQ(tester.textOf(Key("suspended-status-10")), tr("renewal_restoring"));
  // Free: no address even with one.
  EXPECT_FALSE(tester.exists(Key("suspended-ip-11")));
  EXPECT_TRUE(tester.exists(Key("suspended-ip-12")));
  EXPECT_EQ(tester.textOf(Key("suspended-price-11")), "4.99 USD");
  EXPECT_EQ(tester.textOf(Key("suspended-status-11")),
            tr("suspended_row_status", {{"date", date(now + 24h)}}));
  // Without a restore date the status falls back to the plain suspended text, where row 11 names
  // its date.
  EXPECT_EQ(tester.textOf(Key("suspended-status-12")), tr("renewal_suspended"));
  // The badge reads its icon glyph, a blank and the fixed label.
  EXPECT_TRUE(tester.textOf(Key("suspended-tier-11")).ends_with(" Free"));
  EXPECT_TRUE(tester.textOf(Key("suspended-tier-12")).ends_with(" Personal"));
  // Delete only for a deletable service; the note names the one that cannot be deleted, and the
  // restoring one does not count.
  EXPECT_TRUE(tester.isEnabled(Key("suspended-delete-11")));
  EXPECT_FALSE(tester.isEnabled(Key("suspended-delete-12")));
  EXPECT_TRUE(tester.exists(Key("suspended-delete-note")));

  // Service 11 may be deleted, so its disabled button comes from loading alone. The note is gone
  // because the one undeletable service left is the restoring one.
  show(SuspendedServicesSection({.services = {restoring, free}, .loading = true}));
  EXPECT_FALSE(tester.isEnabled(Key("suspended-delete-11")));
  EXPECT_FALSE(tester.isEnabled(Key("suspended-reload-10")));
  EXPECT_FALSE(tester.exists(Key("suspended-delete-note")));
}

TEST_F(SuspendedViewsTest, TheHistoryButtonOpensTheHistoryWhileCurrent) {
  int opened = 0;
  // The replacement opener asks the check it is handed, so the count rises only while the
  // section's account is current.
  homeNoticeSeams().openServiceHistory.replace(
      [&opened](BuildContext*, AccountRequestScope, std::function<bool()> current) {
        if (current()) ++opened;
      });
  bool current = true;
  // isCurrent reads the local variable by reference, so flipping it below affects the section
  // already mounted, with no rebuild. The second tap must leave the count at 1.
  show(
      SuspendedServicesSection({.services = {stopped("1")}, .isCurrent = [&] { return current; }}));
  tester.tap(Key("suspended-section-history"));
  EXPECT_EQ(opened, 1);
  current = false;
  tester.tap(Key("suspended-section-history"));
  EXPECT_EQ(opened, 1);
  // With no services the section shows no title at all.
  show(SuspendedServicesSection({}));
  EXPECT_FALSE(tester.exists(Key("suspended-section-title")));
}

TEST_F(SuspendedViewsTest, TheLoadErrorShowsOnlyForTheCurrentAccountWhenItMatters) {
  const int64_t revision = MyAPI::accountRevision().value();
  const std::string owner = MyAPI::captureAccountRequestScope().owner();
  struct Case {
    std::vector<SuspendedService> services;
    bool active;
    std::optional<int64_t> revision;
    std::optional<std::string> owner;
    bool shown;
  };
  // A failed load is shown if it belongs to the current account, or has no recorded owner, and
  // either no service is active or something is suspended. The last two rows repeat the second one
  // with a wrong revision or owner, so the mismatch alone hides the card.
  const Case cases[] = {
      {{}, true, revision, owner, false},             // active services, nothing suspended
      {{}, false, revision, owner, true},             // no active services
      {{stopped("1")}, true, revision, owner, true},  // something suspended
      {{}, false, std::nullopt, std::nullopt, true},  // no recorded load
      {{}, false, revision + 1, owner, false},        // another account's load
      {{}, false, revision, std::string("other"), false},
  };
  for (const auto& c : cases) {
    SuspendedServicesOptions o{.services = c.services,
                               .loadFailed = true,
                               .hasActiveServices = c.active,
                               .loadRevision = c.revision,
                               .loadOwner = c.owner};
    EXPECT_EQ(suspendedLoadErrorShown(o), c.shown);
  }
  int retried = 0;
  // No load is recorded here, which the rule above counts as worth showing.
  show(SuspendedServices({.loadFailed = true, .onRetry = [&] { ++retried; }}));
  tester.tap(Key("stopped-services-retry"));
  EXPECT_EQ(retried, 1);
  // A retry under way keeps the card on screen but disables its button. Loading without a failure,
  // below, shows the loading indicator and no card.
  show(SuspendedServices({.loading = true, .loadFailed = true}));
  EXPECT_FALSE(tester.isEnabled(Key("stopped-services-retry")));
  show(SuspendedServices({.loading = true}));
  EXPECT_TRUE(tester.exists(Key("suspended-services-loading")));
  EXPECT_FALSE(tester.exists(Key("stopped-services-load-error")));
}

}  // namespace
}  // namespace quelvo::testing
