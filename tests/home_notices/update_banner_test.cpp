// The update banner over the real updater on the fake clock: what each step shows, the server
// switch, the dismissals by version, closing and cancelling, TV mode, and the offer card's launch.
#include <gtest/gtest.h>

#include <deque>

#include "../updater/update_test_support.h"
#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "services/update/app_updater.h"
#include "services/update/http_update_transport.h"
#include "services/update/update_cancel.h"
#include "services/update/update_download.h"
#include "testing/widget_tester.h"
#include "utils/tv_device.h"
#include "widgets/basic.h"
#include "widgets/home/update_available_banner.h"
#include "widgets/suspended_services/suspended_seams.h"

namespace quelvo::testing {
namespace {

// Fills the offer by position: version, target, address. The defaults describe a direct download
// over https.
UpdateOffer offerOf(const std::string& v, UpdateTarget target = UpdateTarget::download,
                    std::string uri = "https://site.test/download") {
  return {v, target, std::move(uri)};
}

TEST(UpdateBannerRules, AnOfferIsDismissedByTheSameOrANewerVersion) {
  const auto offer = offerOf("2.4.0+51");
  // The offer is build 51 of 2.4.0. Dismissing build 60 or release 2.5.0 covers it, while build 50
  // and release 2.3.9 are older and do not. A dismissed version without a build number covers
  // every build of that release.
  const std::pair<const char*, bool> cases[] = {
      {"2.4.0+51", true}, {"2.4.0+60", true},  {"2.4.0", true},
      {"2.5.0", true},    {"2.4.0+50", false}, {"2.3.9", false},
  };
  for (const auto& [dismissed, expected] : cases) {
    EXPECT_EQ(isUpdateOfferDismissed(offer, {dismissed}), expected) << dismissed;
  }
  // The build number is ignored when the offer lacks one, too. Text that is no version, such as
  // "beta", is covered by the identical text alone, so even 9.9.9 does not dismiss it.
  EXPECT_TRUE(isUpdateOfferDismissed(offerOf("2.4.0"), {"2.4.0+1"}));
  EXPECT_TRUE(isUpdateOfferDismissed(offerOf("beta"), {"beta"}));
  EXPECT_FALSE(isUpdateOfferDismissed(offerOf("beta"), {"9.9.9"}));
  EXPECT_FALSE(isUpdateOfferDismissed(std::nullopt, {"2.4.0"}));
}

TEST(UpdateBannerRules, StepsShowByPhaseTriggerAndSwitch) {
  auto state = [](UpdatePhase p, UpdateTrigger t, bool offer = true) {
    UpdateState s;
    s.phase = p;
    s.trigger = t;
    if (offer) s.offer = offerOf("2.0.0");
    return s;
  };
  using P = UpdatePhase;
  using T = UpdateTrigger;
  // A step key joins the phase and the offered version, with "null" when there is no offer.
  // Closing the banner is remembered by this key, so a new version makes a new key.
  EXPECT_EQ(updateStepKey(state(P::upToDate, T::menu, false)), "upToDate|null");
  EXPECT_EQ(updateStepKey(state(P::available, T::autoCheck)), "available|2.0.0");
  // After the state come the server switch, the key of the closed step and the dismissed versions.
  // The switch hides an automatic offer but not one the user asked for from the menu.
  EXPECT_FALSE(updateBannerVisible(state(P::available, T::autoCheck), false, {}, {}));
  EXPECT_TRUE(updateBannerVisible(state(P::available, T::menu), false, {}, {}));
  EXPECT_TRUE(updateBannerVisible(state(P::checking, T::menu, false), false, {}, {}));
  EXPECT_FALSE(updateBannerVisible(state(P::checking, T::autoCheck, false), true, {}, {}));
  // A dismissed version silences the automatic offer, whereas a menu check shows it again. Closing
  // the exact step hides it for the menu as well.
  EXPECT_FALSE(updateBannerVisible(state(P::available, T::autoCheck), true, {}, {"2.0.0"}));
  EXPECT_TRUE(updateBannerVisible(state(P::available, T::menu), true, {}, {"2.0.0"}));
  EXPECT_FALSE(
      updateBannerVisible(state(P::available, T::menu), true, std::string("available|2.0.0"), {}));
  // An installation stays visible even when its version was dismissed earlier, because work is
  // already in progress.
  EXPECT_TRUE(updateBannerVisible(state(P::installing, T::autoCheck), true, {}, {"2.0.0"}));
  // A check that failed in the background stays silent; the same failure shows when the user
  // started the check.
  UpdateState failedCheck = state(P::failed, T::autoCheck, false);
  failedCheck.failedStep = "check";
  EXPECT_FALSE(updateBannerVisible(failedCheck, true, {}, {}));
  failedCheck.trigger = T::menu;
  EXPECT_TRUE(updateBannerVisible(failedCheck, true, {}, {}));
}

// Drives the real updater singleton with its hooks replaced: checks come from a queue, and the
// download hangs. Results, switch and TV mode have to be set before mount(), because mounting
// starts an automatic check by itself.
class UpdateBannerTest : public UpdateTestBase {
 protected:
  UpdateBannerTest() {
    Translations::setLocale(LocaleTag::parse("en_US"));
    HomeNoticeSeams::resetForTest();
    homeNoticeSeams().sendEvent.replace(
        [this](std::string name, nlohmann::ordered_json props, bool anywhere) {
          // The banner's events must all carry this flag. They are stored as "name:version", which
          // lets a test compare both in one string.
          EXPECT_TRUE(anywhere);
          events.push_back(name + ":" + props.value("version", ""));
        });
    UpdateAvailableBannerSwitch::serverEnabled().setValue(true);
    UpdaterEnvironment e = UpdaterEnvironment::defaults();
    // Each check takes the next queued result, and an empty queue answers with a default result,
    // which the updater treats as up to date. The count includes the check made by mounting.
    e.check = [this](bool) {
      ++checks;
      if (!results.empty()) {
        auto r = results.front();
        results.pop_front();
        return readyTask(r);
      }
      return readyTask(UpdateCheckResult{});
    };
    e.linuxInstall = [this] { return readyTask(install); };
    e.clientVersion = [this] { return readyTask(std::string(running)); };
    e.downloader = std::make_shared<UpdateDownloader>(
        std::make_shared<HangingTransport>(), [] { return std::string("/nonexistent"); },
        [](std::string_view, std::string_view) { return false; });
    e.sendEvent = [](const std::string&, const nlohmann::json&) {};
    // The instance is replaced before any banner is mounted, so the banner attaches to the updater
    // that has these hooks.
    AppUpdater::resetInstanceForTest(std::move(e));
  }
  ~UpdateBannerTest() override {
    // The banner is unmounted before the updater is replaced, so it is not left attached to an
    // instance that has gone. The server switch is process-wide and is turned back on for the next
    // test.
    tester.pumpWidget(SizedBox(0, 0));
    pump();
    AppUpdater::resetInstanceForTest();
    TvDevice::resetForTest();
    UpdateAvailableBannerSwitch::serverEnabled().setValue(true);
    HomeNoticeSeams::resetForTest();
  }
  // The byte request waits on a completer that nobody completes, which holds the updater in its
  // downloading phase until a test cancels.
  struct HangingTransport : UpdateTransport {
    Completer<std::string> never;
    Task<std::string> getBytes(std::string) override { return never.future(); }
    Task<void> download(std::string, std::string, UpdateCancel, int64_t,
                        std::function<void(int64_t)>) override {
      return readyTask();
    }
  };
  void mount() {
    tester.pumpWidget(Stack({UpdateAvailableBanner({})}, {.fit = StackFit::expand}));
    pump();
  }
  // The updater's hooks answer at once and its download waits for a manifest that never comes:
  // nothing goes over real I/O, so due work and a frame are enough.
  void pump() {
    clock.runUntilIdle();
    tester.pump();
  }
  // The check runs detached; its outcome is read from the updater's value after the pump, not from
  // the task.
  void check(UpdateTrigger trigger) {
    spawn(updater().check(trigger), "test check");
    pump();
  }
  AppUpdater& updater() { return AppUpdater::instance(); }
  // Offers and progress can appear under two different keys, so a test for "nothing shown" has to
  // look for both.
  bool cardShown() {
    return tester.exists(Key("update-status-card")) ||
           tester.exists(Key("update-available-banner"));
  }

  WidgetTester tester{&clock};
  fake::FakePlatform platform;
  std::deque<UpdateCheckResult> results;
  std::optional<LinuxInstallInfo> install = LinuxInstallInfo{LinuxPackage::deb, false};
  std::vector<std::string> events;
  int checks = 0;
};

TEST_F(UpdateBannerTest, AnAutomaticOfferShowsOnceAndItsCancelledDownloadStaysDismissed) {
  // Queued before mount(), so the automatic check made on mounting finds it; that is the one check
  // counted below.
  results = {UpdateCheckResult{offerOf("1.5.0"), true, true}};
  mount();
  EXPECT_EQ(checks, 1);
  ASSERT_EQ(updater().value().phase, UpdatePhase::available);
  ASSERT_TRUE(cardShown());
  EXPECT_EQ(events, std::vector<std::string>{"update_prompt_shown:1.5.0"});
  // Another frame of the same offer must not report the prompt as shown a second time.
  tester.pump();
  EXPECT_EQ(events.size(), 1u);

  ASSERT_TRUE(tester.exists(Key("update-card-update")));
  tester.tap(Key("update-card-update"));
  pump();
  ASSERT_EQ(updater().value().phase, UpdatePhase::downloading);
  ASSERT_TRUE(cardShown());
  // Cancelling the download also dismisses the version: the card disappears at once, and an
  // automatic offer of 1.5.0 is ignored from here on.
  tester.tap(Key("update-card-cancel"));
  pump();
  EXPECT_FALSE(cardShown());
  EXPECT_EQ(events.back(), "update_prompt_dismissed:1.5.0");
  // Another automatic offer of that version stays away while the view lives.
  results = {UpdateCheckResult{offerOf("1.5.0"), true, true}};
  check(UpdateTrigger::autoCheck);
  EXPECT_FALSE(cardShown());
}

TEST_F(UpdateBannerTest, WithTheSwitchOffAMenuCheckStillShows) {
  UpdateAvailableBannerSwitch::serverEnabled().setValue(false);
  results = {UpdateCheckResult{offerOf("1.5.0"), true, true}};
  mount();
  ASSERT_EQ(updater().value().phase, UpdatePhase::available);
  EXPECT_FALSE(cardShown());
  EXPECT_TRUE(events.empty());
  // Mounting has used up the queued result, so this check gets the default one. The card shows
  // even with the switch off, because the trigger is the menu.
  check(UpdateTrigger::menu);
  EXPECT_EQ(updater().value().trigger, UpdateTrigger::menu);
  EXPECT_TRUE(cardShown());
}

TEST_F(UpdateBannerTest, ClosingUpToDateDismissesAndTheSameStepStaysHidden) {
  mount();
  check(UpdateTrigger::menu);
  ASSERT_EQ(updater().value().phase, UpdatePhase::upToDate);
  ASSERT_TRUE(tester.exists(Key("update-card-up-to-date")));
  tester.tap(Key("update-card-dismiss"));
  pump();
  EXPECT_FALSE(cardShown());
  // A second check with the same outcome gives the same step key, "upToDate|null", which was
  // closed above. The offer of 1.6.0 further down changes the key, so the card returns.
  check(UpdateTrigger::menu);
  ASSERT_EQ(updater().value().phase, UpdatePhase::upToDate);
  EXPECT_FALSE(cardShown());
  // A new offer is a new step.
  results = {UpdateCheckResult{offerOf("1.6.0"), true, true}};
  check(UpdateTrigger::menu);
  EXPECT_TRUE(cardShown());
}

TEST_F(UpdateBannerTest, TvModeShowsNothingAndStartsNoCheck) {
  // Set before mounting, since the automatic check starts there. The queued offer would show up if
  // a check were made after all.
  TvDevice::_apply(true);
  results = {UpdateCheckResult{offerOf("1.5.0"), true, true}};
  mount();
  EXPECT_EQ(checks, 0);
  EXPECT_FALSE(cardShown());
}

TEST_F(UpdateBannerTest, TheOfferCardOpensOnlyHttpsAndTestFlightFallsBack) {
  // Launches the offer without mounting a card. The task must finish in each case, including when
  // the address is refused.
  auto open = [this](UpdateOffer offer) {
    auto t = UpdateAvailableCardWidget::launchOffer(std::move(offer));
    pump();
    EXPECT_TRUE(t.done());
  };
  // Plain http and a custom scheme are both dropped before they reach the launcher, so the list of
  // launches stays empty.
  open(offerOf("2.0.0", UpdateTarget::appStore, "http://apps.example/quelvo"));
  open(offerOf("2.0.0", UpdateTarget::appStore, "quelvo-evil:run"));
  EXPECT_TRUE(platform.urls->launched.empty());
  open(offerOf("2.0.0", UpdateTarget::appStore, "https://apps.example/quelvo"));
  EXPECT_EQ(platform.urls->launched, std::vector<std::string>{"https://apps.example/quelvo"});

  platform.urls->launched.clear();
  // The launcher now reports failure. A TestFlight offer goes on to the general TestFlight page,
  // while the App Store offer below stops after its single attempt.
  platform.urls->answer = false;
  open(offerOf("2.0.0", UpdateTarget::testFlight, "https://beta.example/join"));
  EXPECT_EQ(platform.urls->launched,
            (std::vector<std::string>{"https://beta.example/join", kTestFlightPage}));
  platform.urls->launched.clear();
  open(offerOf("2.0.0", UpdateTarget::appStore, "https://apps.example/quelvo"));
  EXPECT_EQ(platform.urls->launched.size(), 1u);
}

TEST_F(UpdateBannerTest, TheOfferCardNamesItsTargetAndDismisses) {
  int dismissed = 0;
  // The card is mounted alone, without the banner, so the label follows from the offer's target
  // and dismissing reaches the caller's callback directly.
  tester.pumpWidget(
      Align({.alignment = Alignment::topLeft(),
             .child = SizedBox(
                 {.width = 500,
                  .child = UpdateAvailableCard({.offer = offerOf("2.0.0", UpdateTarget::googlePlay),
                                                .currentVersion = "1.4.0+120",
                                                .onDismiss = [&] { ++dismissed; }})})}));
  tester.pump();
  EXPECT_EQ(tester.textOf(Key("update-available-action")), tr("update_available_google_play"));
  tester.tap(Key("update-available-dismiss"));
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace quelvo::testing
