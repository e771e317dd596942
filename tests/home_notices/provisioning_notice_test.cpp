// The provisioning notice on the fake clock: its wait text, its lines by state, the server's
// overdue flag and the support channel in and out of TV mode.
#include <gtest/gtest.h>

#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "services/assistant_draft.h"
#include "services/my_api/endpoint_config.h"
#include "services/prefs/prefs.h"
#include "testing/widget_tester.h"
#include "utils/tv_device.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/vpn_provisioning_notice/vpn_provisioning_notice.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// Each test mounts the notice, or calls the support function directly, against a fake scheduler
// and a fake platform. Time moves when a test advances the clock, so elapsed waits are exact
// numbers. The constructor and the destructor both reset process-wide state, because locale,
// preferences, seams and endpoint config outlive a single test.
class ProvisioningNoticeTest : public ::testing::Test {
 protected:
  // The locale is set first, so that the widget and the tr() calls in the expectations give the
  // same strings. The two contacts are replaced with fixed values because the support test
  // compares the start of each launched link with them.
  ProvisioningNoticeTest() {
    Translations::setLocale(LocaleTag::parse("en_US"));
    Prefs::resetForTest();
    AssistantDraftSeams::resetForTest();
    EndpointConfig config = EndpointConfig::builtIn();
    config.contacts.supportBot = "https://t.me/support_bot";
    config.contacts.supportEmail = "help@quelvovpn.test";
    EndpointConfig::setCurrentForTest(config);
  }
  ~ProvisioningNoticeTest() override {
    // Putting an empty box in place of the notice unmounts it, and draining the clock finishes the
    // work it left behind. Both come before the resets, so late work does not run against seams or
    // config that have already been put back.
    tester.pumpWidget(SizedBox(0, 0));
    clock.runUntilIdle();
    TvDevice::resetForTest();
    AssistantDraftSeams::resetForTest();
    EndpointConfig::resetForTest();
    Prefs::closeForTest();
  }
  // Stamps the record with the fake clock's present time, so the wait the notice sees is elapsed
  // plus whatever the test advances afterwards. The default eta of 900 s is 15 minutes, and an eta
  // of zero stands for an unknown wait.
  std::shared_ptr<const ServiceProvisioning> record(std::chrono::seconds elapsed,
                                                    std::chrono::seconds eta = 900s,
                                                    bool overdue = false) {
    ServiceProvisioning r;
    r.elapsed = elapsed;
    r.receivedAt = clock.wallNow();
    r.eta = eta;
    r.overdue = overdue;
    return std::make_shared<const ServiceProvisioning>(r);
  }
  void show(std::shared_ptr<const ServiceProvisioning> r) {
    tester.pumpWidget(Align({.alignment = Alignment::topLeft(),
                             .child = SizedBox({.width = 360,
                                                .child = VpnProvisioningNotice(
                                                    {.serviceId = "7",
                                                     .message = "Setting up",
                                                     .provisioning = std::move(r),
                                                     .onWaitPassed = [this] { ++passed; }})})}));
    // Mounting may queue work; it is run first and then one more frame is pumped, so that
    // expectations read the text after that work.
    clock.runUntilIdle();
    tester.pump();
  }
  // One support attempt on fresh launcher records; whether it ended without an error.
  bool attemptSupport(const std::string& message) {
    // The counts a test reads afterwards belong to this attempt alone. The launcher's answer and
    // error settings are left as they are, since the caller uses them to pick the case.
    platform.urls->launched.clear();
    platform.urls->asked.clear();
    auto attempt = contactProvisioningSupport(message);
    clock.runUntilIdle();
    return attempt.done() && !attempt.failed();
  }
  // Tells three situations apart: -1 when there is no bar, nullopt for an indeterminate bar,
  // otherwise the fraction filled. Without the -1, a missing bar would pass for an indeterminate
  // one.
  std::optional<double> progressValue() {
    Element* e = tester.find(Key("vpn-provisioning-progress"));
    return e ? e->widget().as<ProgressBarWidget>()->o.value : std::optional<double>(-1);
  }

  // Declared before the tester, which keeps its address: members are destroyed in reverse order,
  // so the clock outlives the tester.
  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
  fake::FakePlatform platform;
  int passed = 0;
};

TEST_F(ProvisioningNoticeTest, WaitTextsInEnglish) {
  // The text keeps at most two units and rounds down. 59 s gives 0 min; 90000 s is 86400 + 3600,
  // so 1 d 1 h; 86460 s is a day and one minute, and the minute is dropped beside a day. A
  // negative wait reads as 0 min.
  const std::pair<int64_t, const char*> cases[] = {
      {59, "0 min"},  {3600, "1 h"},  {3660, "1 h 1 min"}, {90000, "1 d 1 h"},
      {86460, "1 d"}, {-30, "0 min"}, {900, "15 min"},     {7500, "2 h 5 min"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(formatProvisioningWait(std::chrono::seconds(seconds)), text) << seconds;
  }
}

TEST_F(ProvisioningNoticeTest, AnUnknownWaitShowsNoEtaLineAndAnIndeterminateBar) {
  show(record(120s, 0s));
  EXPECT_FALSE(tester.exists(Key("vpn-provisioning-eta")));
  EXPECT_FALSE(tester.exists(Key("vpn-provisioning-overdue")));
  ASSERT_TRUE(tester.exists(Key("vpn-provisioning-progress")));
  EXPECT_EQ(progressValue(), std::nullopt);
  EXPECT_EQ(tester.textOf(Key("vpn-provisioning-elapsed")),
            tr("vpn_provisioning_elapsed", {{"time", "02:00"}}));
  EXPECT_FALSE(tester.exists(Key("vpn-provisioning-support-button")));
}

TEST_F(ProvisioningNoticeTest, CountingShowsTheEtaAndProgressThenTheWaitPassesOnce) {
  // 450 s of a 900 s eta is half the bar.
  show(record(450s));
  EXPECT_EQ(tester.textOf(Key("vpn-provisioning-eta")),
            tr("vpn_provisioning_eta", {{"wait", "15 min"}}));
  EXPECT_EQ(progressValue(), std::optional<double>(0.5));
  // 450 + 451 = 901 s, one second past the eta. The bar stops at 1.0 instead of going above it,
  // and the callback has run once; the further minute below must not run it again.
  clock.advance(451s);
  tester.pump();
  EXPECT_EQ(passed, 1);
  EXPECT_EQ(progressValue(), std::optional<double>(1.0));
  clock.advance(60s);
  EXPECT_EQ(passed, 1);
}

TEST_F(ProvisioningNoticeTest, TheServersOverdueFlagWinsBelowTheThreshold) {
  // 60 s of 900 s would still be counting by its own numbers, so only the flag can cause the
  // overdue line here. That line names the time already waited, 1 min, and not the eta.
  show(record(60s, 900s, /*overdue=*/true));
  EXPECT_EQ(tester.textOf(Key("vpn-provisioning-overdue")),
            tr("vpn_provisioning_overdue", {{"wait", "1 min"}}));
  EXPECT_FALSE(tester.exists(Key("vpn-provisioning-eta")));
  EXPECT_FALSE(tester.exists(Key("vpn-provisioning-progress")));
  EXPECT_TRUE(tester.exists(Key("vpn-provisioning-support-button")));
}

TEST_F(ProvisioningNoticeTest, WithoutARecordOrAStartOnlyTheDefaultWaitShows) {
  // With no record there is no elapsed time to measure, so the bar is left out while the eta line
  // falls back to 15 min.
  show(nullptr);
  EXPECT_EQ(tester.textOf(Key("vpn-provisioning-eta")),
            tr("vpn_provisioning_eta", {{"wait", "15 min"}}));
  EXPECT_FALSE(tester.exists(Key("vpn-provisioning-progress")));
  EXPECT_FALSE(tester.exists(Key("vpn-provisioning-support-button")));
}

TEST_F(ProvisioningNoticeTest, SupportOpensTheAssistantOutsideTvMode) {
  std::vector<std::string> drafts;
  assistantDraftSeams().openWithDraft.replace(
      [&drafts](std::string m) { drafts.push_back(std::move(m)); });
  // 2000 s is past the 900 s eta, so the support button shows although the overdue flag is false.
  // The clock does not advance, so the draft must hold exactly 2000 s.
  show(record(2000s));
  tester.tap(Key("vpn-provisioning-support-button"));
  clock.runUntilIdle();
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(drafts[0], provisioningSupportMessage("7", 2000s));
  EXPECT_TRUE(platform.urls->launched.empty());
}

TEST_F(ProvisioningNoticeTest, InTvModeTheMessengerCarriesTheMessageAndItsFailureOpensMail) {
  TvDevice::_apply(true);
  // The launcher reports that nothing opened, which sends the flow on from the messenger to mail.
  // The fake records refused launches too, hence two entries below.
  platform.urls->answer = false;
  const std::string message = provisioningSupportMessage("7", 2000s);
  auto run = contactProvisioningSupport(message);
  clock.runUntilIdle();
  ASSERT_TRUE(run.done());
  ASSERT_EQ(platform.urls->launched.size(), 2u);
  const std::string& bot = platform.urls->launched[0];
  // rfind with position 0 matches at the start alone, so this is a prefix check. The message has
  // to be percent-encoded: "service 7" must arrive as "service%207", with no raw space left in the
  // link.
  ASSERT_EQ(bot.rfind("https://t.me/support_bot?text=", 0), 0u) << bot;
  EXPECT_EQ(bot.find(' '), std::string::npos);
  EXPECT_NE(bot.find("service%207"), std::string::npos) << bot;
  EXPECT_EQ(platform.urls->launched[1].rfind("mailto:help@quelvovpn.test?subject=", 0), 0u);
  EXPECT_NE(platform.urls->launched[1].find("&body="), std::string::npos);

  // Mail goes out only where mail links open; a failing check is logged and ends the attempt.
  struct MailCase {
    const char* name;
    bool canOpen;
    std::optional<std::string> error;
  };
  for (const MailCase& c : {MailCase{"no mail handler", false, std::nullopt},
                            MailCase{"the check fails", true, std::string("no handler list")}}) {
    SCOPED_TRACE(c.name);
    platform.urls->canOpen = c.canOpen;
    platform.urls->canLaunchError = c.error;
    EXPECT_TRUE(attemptSupport(message));
    // The messenger link is launched without asking first; the single question put to the launcher
    // concerns the mail link.
    ASSERT_EQ(platform.urls->asked.size(), 1u);
    EXPECT_EQ(platform.urls->asked[0].rfind("mailto:", 0), 0u);
    EXPECT_EQ(platform.urls->launched.size(), 1u) << "only the messenger was opened";
  }
  // Mail links must be openable again, or the next case would stop at the check and not reach its
  // second launch.
  platform.urls->canOpen = true;
  platform.urls->canLaunchError.reset();

  // A launcher that fails outright is logged and passed over: the mail is still tried.
  platform.urls->launchError = "no launcher";
  // The error stays set for the mail launch as well, so the attempt has to end cleanly even when
  // both launches fail.
  EXPECT_TRUE(attemptSupport(message));
  ASSERT_EQ(platform.urls->launched.size(), 2u);
  EXPECT_EQ(platform.urls->launched[1].rfind("mailto:", 0), 0u);
  platform.urls->launchError.reset();

  // When the messenger opens, nothing else is tried.
  platform.urls->answer = true;
  EXPECT_TRUE(attemptSupport(message));
  EXPECT_EQ(platform.urls->launched.size(), 1u);
}

}  // namespace
}  // namespace quelvo::testing
