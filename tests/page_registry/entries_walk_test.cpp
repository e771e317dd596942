// Every entry of the settings hub, signed in and out, opens a registered page or is not shown;
// registering the page of an entry that was absent brings it back.
#include <gtest/gtest.h>

#include <set>

#include "pages/devices_page.h"
#include "settings/settings_fixture.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"

namespace quelvo::testing {
namespace {

// The hub's entries that open a page, by key, with the route they open.
struct EntriesWalkEntry {
  const char* key;
  const char* route;
};
const EntriesWalkEntry kSignedInEntries[] = {
    {"settings-tile-subscriptions", kSubscriptionsPageRoute},
    {"settings-tile-service-history", kServiceHistoryPageRoute},
    {"settings-tile-sharing", kSharingPageRoute},
    {"settings-tile-devices", kDevicesPageRoute},
    {"settings-tile-external-server", kExternalServerPageRoute},
    {"settings-tile-referral", kReferralPageRoute},
    {"gift-account-entry", kGiftsPageRoute},
    {"settings-row-notifications", kNotificationsPageRoute},
    {"settings-row-language", kChangeLanguagePageRoute},
    {"settings-row-tray", kTraySettingsRoute},
    {"settings-row-kill-switch", kKillSwitchPageRoute},
    {"settings-row-tv-consoles", kTvConsolesPageRoute},
    {"settings-row-support", kSupportPageRoute},
    {"settings-row-about", kAboutPageRoute},
};

// Entries that open a sheet of the hub itself, not a page.
const std::set<std::string> kSheetEntries = {"settings-row-kestrix-diagnostic",
                                             "settings-row-battery-saver"};

class EntriesWalkTest : public SettingsTest {
 protected:
  // Taps every row and tile the hub shows; each either opens a registered page or stays.
  void walkEveryShownEntry() {
    std::vector<std::string> keys;
    for (const char* prefix : {"settings-row-", "settings-tile-"}) {
      for (Element* e : tester.findAll(byKeyPrefix(prefix)))
        keys.push_back(e->widget()->key.value());
    }
    ASSERT_FALSE(keys.empty());
    for (const auto& key : std::set<std::string>(keys.begin(), keys.end())) {
      SCOPED_TRACE(key);
      if (!shows(key.c_str()) || kSheetEntries.count(key)) continue;
      tester.tap(Key(key));
      settle();
      const std::string top = topRoute();
      if (top != kSettingsPageRoute) {
        // A sheet or dialog runs on an unnamed route; a page is named by its route.
        if (!top.empty()) {
          EXPECT_TRUE(pages().has(top)) << top;
        }
        navigatorOf(*home)->popUntilFirst();
        settle();
        openHub();
      }
    }
  }
  void checkTable() {
    for (const auto& e : kSignedInEntries) {
      EXPECT_EQ(shows(e.key), pages().has(e.route)) << e.key;
    }
  }
};

TEST_F(EntriesWalkTest, EverySignedInEntryOpensARegisteredPageOrIsAbsent) {
  signInAs("C-1001");
  openHub();
  ASSERT_TRUE(until([&] { return shows("settings-account-card"); }));
  checkTable();
  walkEveryShownEntry();
}

TEST_F(EntriesWalkTest, EverySignedOutEntryOpensARegisteredPageOrIsAbsent) {
  openHub();
  EXPECT_EQ(shows("settings-row-external-server"), pages().has(kExternalServerPageRoute));
  EXPECT_EQ(shows("settings-row-gifts"), pages().has(kGiftsPageRoute));
  walkEveryShownEntry();
}

TEST_F(EntriesWalkTest, RegisteringTheMissingPagesBringsTheirEntriesBack) {
  for (const auto& e : kSignedInEntries) {
    if (pages().has(e.route)) continue;
    // The support page opens with what it is about.
    if (std::string_view(e.route) == kSupportPageRoute)
      pages().add<SupportPageArgs>(e.route,
                                   [](const SupportPageArgs&) { return Widget(SizedBox(10, 10)); });
    else
      pages().add(e.route, [] { return Widget(SizedBox(10, 10)); });
  }
  signInAs("C-1001");
  openHub();
  ASSERT_TRUE(until([&] { return shows("settings-account-card"); }));
  for (const auto& e : kSignedInEntries) {
    SCOPED_TRACE(e.key);
    ASSERT_TRUE(shows(e.key));
    tester.tap(Key(e.key));
    settle();
    EXPECT_EQ(topRoute(), e.route);
    navigatorOf(*home)->popUntilFirst();
    settle();
    openHub();
  }
}

}  // namespace
}  // namespace quelvo::testing
