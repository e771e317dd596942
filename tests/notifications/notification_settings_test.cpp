/*
 * Checks how notification settings are read, written, merged with the server's copy and sent to
 * it, using a fake backend and a fake clock. Settings are stored per owner, so a test signs in
 * before it loads or saves, and the signed-out case stores nothing. A save writes the local
 * record, raises the revision and then uploads; for a while afterwards the server is not asked, so
 * that its older copy cannot undo the change. The free page reads and writes the same record
 * through its own seams. The last tests cover the requests themselves: the repeat after a refresh,
 * and answers for an account that has been left.
 */
#include "services/notifications/notification_settings.h"

#include <nlohmann/json.hpp>

#include "composition/free_notifications_wiring.h"
#include "notifications_fixture.h"
#include "pages/free_vpn_page/free_vpn_page.h"
#include "services/my_api/notification_prefs_api.h"

namespace quelvo::testing {
namespace {

using NotificationSettingsTest = NotificationsTest;
using Category = ReminderCategory;

// The owner is part of the key, so two accounts on one device do not share a record.
const char* const kAcc1Key = "notifications.settings.v1.owner.acc-1";

// The settings are spliced in as raw JSON, which lets a case store wrong types that the typed API
// could not produce.
std::string stored(const std::string& owner, const std::string& settings) {
  return R"({"owner":")" + owner + R"(","settings":)" + settings + "}";
}

TEST_F(NotificationSettingsTest, StoredRecordsReadAsTheTableSays) {
  struct Case {
    const char* name;
    std::string text;
    std::function<void(const NotificationSettings&)> check;
  };
  const NotificationSettings defaults;
  // Damage is contained to different degrees. A bad hour, an unknown frequency or a wrong category
  // list falls back alone, but a text under a switch drops the whole record: with "enabled":"yes"
  // even the valid "rare" is lost.
  const std::vector<Case> cases = {
      {"empty list: no category", stored("acc-1", R"({"categories":[]})"),
       [](const NotificationSettings& s) {
         // An empty list is a real choice and must not be mistaken for a missing one, which would
         // turn all categories on.
         for (Category c : kReminderCategories) EXPECT_FALSE(s.allows(c));
       }},
      {"a text: all four", stored("acc-1", R"({"categories":"renewal","enabled":null})"),
       [&](const NotificationSettings& s) { EXPECT_EQ(s.categories, defaults.categories); }},
      {"hours out of range or texts",
       stored("acc-1", R"({"quiet_start_hour":24,"quiet_end_hour":-1})"),
       [](const NotificationSettings& s) {
         // 24 is one past the last hour and -1 one before the first, so both fall back to the
         // defaults 22 and 9.
         EXPECT_EQ(s.quietStartHour, 22);
         EXPECT_EQ(s.quietEndHour, 9);
       }},
      {"hour as text", stored("acc-1", R"({"quiet_start_hour":"5","quiet_end_hour":7})"),
       [](const NotificationSettings& s) {
         // Each hour is judged on its own: the text "5" becomes 22, while the valid 7 beside it is
         // kept.
         EXPECT_EQ(s.quietStartHour, 22);
         EXPECT_EQ(s.quietEndHour, 7);
       }},
      {"a text under a switch", stored("acc-1", R"({"enabled":"yes","frequency":"rare"})"),
       [&](const NotificationSettings& s) { EXPECT_EQ(s, defaults); }},
      {"another owner", stored("acc-2", R"({"enabled":false})"),
       [&](const NotificationSettings& s) { EXPECT_EQ(s, defaults); }},
      {"not JSON", "{", [&](const NotificationSettings& s) { EXPECT_EQ(s, defaults); }},
      {"unknown frequency", stored("acc-1", R"({"frequency":"hourly","connection_alerts":false})"),
       [](const NotificationSettings& s) {
         EXPECT_EQ(s.frequency, ReminderFrequency::normal);
         EXPECT_FALSE(s.connectionAlerts);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Preferences are replaced before the sign-in, so the load for this case reads this record and
    // nothing from the case before.
    Prefs::resetForTest({{kAcc1Key, c.text}});
    signIn("acc-1");
    c.check(await(NotificationSettingsStore::load()));
  }
}

TEST_F(NotificationSettingsTest, BothFormsKeepTheirKeyOrderByteForByte) {
  NotificationSettings s;
  // The categories are listed here in a different order from the one expected below, so the text
  // must not depend on how the set was filled.
  s.categories = {Category::renewal, Category::onboarding, Category::reengagement,
                  Category::checkout};
  EXPECT_EQ(s.toJson().dump(),
            R"({"enabled":true,"connection_alerts":true,"categories":["checkout","onboarding",)"
            R"("reengagement","renewal"],"frequency":"normal","quiet_hours":true,)"
            R"("quiet_start_hour":22,"quiet_end_hour":9,"permission_requested":false,)"
            R"("email_enabled":true})");
  s.categories.erase(Category::checkout);
  s.frequency = ReminderFrequency::rare;
  // The server form turns each category into its own switch and leaves out connection alerts, the
  // quiet hours' start and end and the permission flag.
  EXPECT_EQ(s.toServerJson().dump(),
            R"({"enabled":true,"onboarding":true,"checkout":false,"renewal":true,)"
            R"("reengagement":true,"frequency":"rare","quiet_hours":true,"email_enabled":true})");
  // Reading the stored form back must give an equal value, or each load would drift from what was
  // saved.
  EXPECT_EQ(NotificationSettings::fromJson(nlohmann::json::parse(s.toJson().dump())), s);
}

TEST_F(NotificationSettingsTest, TheServerWinsForWhatItCarriesAndAWrongTypeFailsTheMerge) {
  NotificationSettings local;
  local.connectionAlerts = false;
  local.emailEnabled = false;
  // The server sends two fields. "renewal" is taken over, and "hourly" is unknown, so the local
  // frequency stays; fields that were not sent keep their local values.
  const auto merged = local.mergeServerJson({{"renewal", false}, {"frequency", "hourly"}});
  EXPECT_FALSE(merged.allows(Category::renewal));
  EXPECT_TRUE(merged.allows(Category::checkout));
  EXPECT_EQ(merged.frequency, ReminderFrequency::normal);
  EXPECT_FALSE(merged.emailEnabled) << "kept without a server value";
  EXPECT_FALSE(merged.connectionAlerts) << "never the server's";
  // A wrong type under a switch fails the merge as a whole, but a category of the wrong type is
  // skipped and keeps its local state.
  EXPECT_THROW(local.mergeServerJson({{"quiet_hours", "no"}}), NotificationSettingsFormatError);
  EXPECT_NO_THROW(local.mergeServerJson({{"onboarding", "no"}})) << "a category simply stays";
}

TEST_F(NotificationSettingsTest, EverythingOnForTheFreePlanKeepsFrequencyAndQuietHours) {
  NotificationSettings s;
  s.enabled = false;
  s.categories = {Category::renewal};
  s.frequency = ReminderFrequency::frequent;
  s.quietHours = false;
  // The result is a new value; the last check confirms that the original still has its switches
  // off.
  const auto all = s.withAllEnabledForFree();
  EXPECT_TRUE(all.allEnabledForFree());
  EXPECT_EQ(all.frequency, ReminderFrequency::frequent);
  EXPECT_FALSE(all.quietHours);
  EXPECT_FALSE(s.allEnabledForFree());
}

TEST_F(NotificationSettingsTest, APushedSaveUploadsOnceAndHoldsTheServerBackFor20Seconds) {
  signIn("acc-1");
  NotificationSettings s;
  s.frequency = ReminderFrequency::rare;
  // Taken before the save because the test checks the step of one and not an absolute number.
  const int64_t revision = NotificationSettingsStore::revision().value();
  EXPECT_TRUE(await(NotificationSettingsStore::save(s)));
  EXPECT_EQ(NotificationSettingsStore::revision().value(), revision + 1);
  // The upload runs after save has already returned, so the request has to be waited for.
  ASSERT_TRUE(runMainLoopUntil([&] { return sent("PUT") == 1; }));
  EXPECT_EQ(backend->requests("PUT", kSettingsPath)[0].json()["frequency"], "rare");
  // The upload's answer first: its handler stores the record the server holds.
  ASSERT_TRUE(quiet->wait(clock));
  {
    // The backend's handler uses the same map, so the change is made under its mutex.
    std::lock_guard lock(server->mu);
    server->byOwner["acc-1"] = {{"renewal", false}};
  }

  // 19 seconds after the save the window is still open: the sync hands back the settings it was
  // given and sends no request.
  clock.advance(std::chrono::seconds(19));
  EXPECT_EQ(await(NotificationSettingsStore::syncFromServer(s, ReminderAccount::capture())), s);
  EXPECT_EQ(sent("GET"), 0u);

  // This completes the 20 seconds, so the next sync may ask the server.
  clock.advance(std::chrono::seconds(1));
  const auto synced =
      await(NotificationSettingsStore::syncFromServer(s, ReminderAccount::capture()));
  EXPECT_EQ(sent("GET"), 1u);
  // Only renewal goes, as the server's record names nothing else; the frequency "rare" survives
  // the merge.
  EXPECT_EQ(synced,
            s.copyWith({.categories = std::set<Category>{Category::onboarding, Category::checkout,
                                                         Category::reengagement}}));
  EXPECT_EQ(await(NotificationSettingsStore::load()), synced) << "the merge is stored";
  ASSERT_TRUE(quiet->wait(clock));
  EXPECT_EQ(sent("PUT"), 1u) << "a merge is not uploaded";

  // A save with push off opens no quiet window.
  EXPECT_TRUE(await(NotificationSettingsStore::save(s, false)));
  await(NotificationSettingsStore::syncFromServer(s, ReminderAccount::capture()));
  EXPECT_EQ(sent("GET"), 2u);
}

TEST_F(NotificationSettingsTest, TheFreePageReadsTheStoredRecordAndTurnsEverythingOnInIt) {
  installFreeNotificationSettings();
  Prefs::resetForTest(
      {{kAcc1Key, stored("acc-1", R"({"categories":["renewal"],"frequency":"rare"})")}});
  signIn("acc-1");
  FreeNotificationSeams& free = freeNotificationSeams();
  // The free page sees the category list as separate flags, so the stored ["renewal"] reads as one
  // flag on and three off.
  const FreeNotificationSettings read = await(free.load());
  EXPECT_TRUE(read.enabled);
  EXPECT_TRUE(read.renewal);
  EXPECT_FALSE(read.onboarding || read.checkout || read.reengagement);
  EXPECT_FALSE(read.allCategoriesOn());

  FreeNotificationSettings on = FreeNotificationSettings::withAllEnabledForFree();
  on.permissionRequested = true;
  // The save ends only once the backend has answered the upload.
  backend->on("PUT", kSettingsPath,
              fakes::FakeResponse::success().after(std::chrono::milliseconds(200)));
  // The save is held open by the delayed answer, which gives the test time to look at the state
  // before the upload ends.
  const Task<void> saving = free.save(on);
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return sent("PUT") == 1;
  }));
  EXPECT_FALSE(saving.done());
  // The local record is already complete while the upload is still running, so a slow backend does
  // not delay what the pages read.
  const NotificationSettings saved = await(NotificationSettingsStore::load());
  EXPECT_TRUE(saved.allEnabledForFree());
  EXPECT_TRUE(saved.permissionRequested);
  EXPECT_EQ(saved.frequency, ReminderFrequency::rare) << "the owner's other choices stay";
  EXPECT_TRUE(await(free.load()).allCategoriesOn());
  await(saving);
  EXPECT_EQ(sent("PUT"), 1u) << "the record goes to the backend once";
  // The seams are global, so they are put back for the tests that follow.
  FreeNotificationSeams::resetForTest();
}

TEST_F(NotificationSettingsTest, SignedOutASaveStoresNothing) {
  NotificationSettings s;
  s.enabled = false;
  const int64_t revision = NotificationSettingsStore::revision().value();
  // Without an owner there is no key to store under. The save answers false and leaves the
  // revision alone, so listeners are not told of a change that did not happen.
  EXPECT_FALSE(await(NotificationSettingsStore::save(s)));
  EXPECT_EQ(NotificationSettingsStore::revision().value(), revision);
  Prefs* prefs = await(Prefs::instance());
  EXPECT_TRUE(prefs->getKeys().empty());
  // Signed out, the sync returns its input without asking the backend.
  EXPECT_EQ(await(NotificationSettingsStore::syncFromServer(s, ReminderAccount::capture())), s);
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(NotificationSettingsTest, ARequestRefusedWith401IsSentOnceMoreAfterAGoodRefresh) {
  signIn("acc-1");
  // The first answer is a refusal and the second a success, so the data can arrive only if the
  // request is repeated after the refresh.
  backend->onSequence("GET", kSettingsPath,
                      {fakes::FakeResponse::refusal(401, "expired", "unauthorized"),
                       fakes::FakeResponse::success({{"enabled", false}})});
  const auto data = await(NotificationPrefsApi::getNotificationPrefs(std::nullopt));
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ((*data)["enabled"], false);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(sent("GET"), 2u);

  // With the refresh failing there is no new token to repeat with, so the call answers false after
  // one request.
  refreshWorks = false;
  backend->on("PUT", kSettingsPath, fakes::FakeResponse::refusal(401, "expired", "unauthorized"));
  EXPECT_FALSE(await(NotificationPrefsApi::saveNotificationPrefs(
      NotificationSettings().toServerJson(), std::nullopt)));
  EXPECT_EQ(sent("PUT"), 1u) << "no repeat after a failed refresh";

  // A body that is not a success answers nothing.
  backend->on("GET", kSettingsPath, fakes::FakeResponse::json(200, {{"status", "error"}}));
  EXPECT_FALSE(await(NotificationPrefsApi::getNotificationPrefs(std::nullopt)).has_value());
}

TEST_F(NotificationSettingsTest, AnAnswerForAnEarlierAccountIsDropped) {
  signIn("acc-1");
  // Taken while acc-1 is signed in; the second sign-in raises the revision and makes this one
  // stale.
  const int64_t old = MyAPI::accountRevision().value();
  signIn("acc-2");
  EXPECT_FALSE(await(NotificationPrefsApi::getNotificationPrefs(old)).has_value());
  // The stale revision is noticed before sending, so the new account's token is never used for the
  // earlier account's request.
  EXPECT_EQ(sent("GET"), 0u);
}

}  // namespace
}  // namespace quelvo::testing
