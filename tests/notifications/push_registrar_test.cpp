/*
 * Checks when push registration starts and is forgotten, which language it reports, and how the
 * permission gate decides whether the user was asked. Registration hangs on the signed-in account:
 * signed out it does nothing, and a raised account revision drops the remembered scope. The gate
 * combines a global preference with the owner's stored settings and lets one connect-time ask run
 * at a time.
 */
#include "services/notifications/push_registrar.h"

#include "localization/app_locale.h"
#include "notifications_fixture.h"
#include "services/notifications/push_permission_gate.h"

namespace quelvo::testing {
namespace {

using PushRegistrarTest = NotificationsTest;

TEST_F(PushRegistrarTest, SignedOutRegistrationCompletesWithoutTheWatcher) {
  // Finished on return, without the main loop being driven, so a signed-out caller never waits.
  auto registering = PushRegistrar::registerIfSignedIn();
  EXPECT_TRUE(registering.done());
  EXPECT_FALSE(PushRegistrar::watching());
  signIn("acc-1");
  await(PushRegistrar::registerIfSignedIn());
  EXPECT_TRUE(PushRegistrar::watching());
  EXPECT_TRUE(PushRegistrar::remembersScope());
  // Raised with the token unchanged: the revision alone is enough to forget the registration.
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(PushRegistrar::remembersScope()) << "a revision change forgets the registration";
  EXPECT_TRUE(PushRegistrar::serverOwnedCategories().empty());
  EXPECT_EQ(await(PushRegistrar::currentToken()), std::nullopt);
}

TEST_F(PushRegistrarTest, OnlyEnglishRussianAndChineseAreRegistrationLanguages) {
  for (const auto& [code, lang] : std::vector<std::pair<std::string, std::string>>{
           {"de", "en"}, {"ru", "ru"}, {"zh", "zh"}, {"en", "en"}}) {
    AppLocale::update(LocaleTag::parse(code));
    EXPECT_EQ(PushRegistrar::currentLang(), lang) << code;
  }
  // The locale is process-wide and the fixture does not reset it, so it is put back for the tests
  // that follow.
  AppLocale::update(LocaleTag::parse("en"));
}

TEST_F(PushRegistrarTest, WasAskedFollowsTheFlagThenTheOwnersRecord) {
  auto& gate = PushPermissionGate::instance();
  EXPECT_FALSE(await(gate.wasAsked())) << "signed out: the defaults";
  signIn("acc-1");
  NotificationSettings asked;
  // Stored in acc-1's record alone, so acc-2 still counts as not asked until markAsked sets the
  // global flag.
  asked.permissionRequested = true;
  ASSERT_TRUE(await(NotificationSettingsStore::save(asked, false)));
  EXPECT_TRUE(await(gate.wasAsked()));
  signIn("acc-2");
  EXPECT_FALSE(await(gate.wasAsked()));
  await(gate.markAsked());
  EXPECT_TRUE(await(gate.wasAsked())) << "the global flag wins over the owner's record";
  EXPECT_EQ(await(Prefs::instance())->getBool(kPushPermissionAskedKey), std::optional<bool>(true));
}

TEST_F(PushRegistrarTest, ASecondConnectTimeAskWhileTheFirstRunsReturnsAtOnce) {
  auto& gate = PushPermissionGate::instance();
  // Left open to hold the first ask in the middle of its probe, so the second call meets a busy
  // gate.
  Completer<bool> probe;
  int probes = 0;
  gate.supportedProbe = [&] {
    ++probes;
    return probe.future();
  };
  auto first = gate.onVpnConnected(true);
  EXPECT_TRUE(gate.busy());
  auto second = gate.onVpnConnected(false);
  EXPECT_TRUE(second.done());
  EXPECT_EQ(probes, 1);
  // A negative answer ends the first ask, which must also release the gate.
  probe.complete(false);
  await(first);
  EXPECT_FALSE(gate.busy());
  // Throws from the call itself, before there is a task. The gate has to clear its busy mark on
  // this path too, or later asks would return without doing anything.
  gate.supportedProbe = [&]() -> Task<bool> { throw std::runtime_error("probe failed"); };
  await(gate.onVpnConnected(true));  // logged, never passed on
  EXPECT_FALSE(gate.busy());
}

}  // namespace
}  // namespace quelvo::testing
