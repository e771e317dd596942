// The trial offer of the home window (the newest load wins), the announcements' restore steps in
// order (a sign-out between them stops the rest, no popup), and the free speed sample that never
// finds anything on this desktop.
#include <string>
#include <vector>

#include "fakes/free_vpn_routes.h"
#include "home/home_harness.h"
#include "pages/home/free_offers_on_home.h"
#include "pages/home/home_free_offers.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;

// What the announcement neighbours were asked, in order; one step may be held.
std::vector<std::string> gSteps;
// Empty, the restore step finishes at once; filled, the step stays pending until the test
// completes it.
std::optional<Completer<void>> gHeldAnnouncements;

Task<void> reminderRestore(ReminderAccountScope) {
  gSteps.push_back("reminders");
  co_return;
}
// Not a coroutine: the step is recorded during the call itself, before the held or finished task
// is handed back.
Task<void> announcementsRestore() {
  gSteps.push_back("announcements.restore");
  if (gHeldAnnouncements) return gHeldAnnouncements->future();
  return readyTask();
}
// The coroutine keeps only the pointer, so name must outlive the task; the string literals passed
// here do.
Task<void> step(const char* name) {
  gSteps.push_back(name);
  co_return;
}

class TrialAndAnnouncementsTest : public HomeHarness {
 protected:
  // The seams are replaced before any test mounts the page, because mounting already starts the
  // steps.
  TrialAndAnnouncementsTest() {
    HomeFreeOffersSeams::resetForTest();
    gSteps.clear();
    gHeldAnnouncements.reset();
    auto& seams = homeFreeOffersSeams();
    seams.attachReferralIfPending.replace([] { gSteps.push_back("referrals"); });
    seams.restoreReminderLog.replace(reminderRestore);
    seams.restoreAnnouncements.replace(announcementsRestore);
    seams.refreshAnnouncements.replace([] { return step("announcements.refresh"); });
    seams.restoreServerNotifications.replace([] { return step("notifications.restore"); });
    seams.refreshServerNotifications.replace([] { return step("notifications.refresh"); });
    seams.assertBadge.replace([] { gSteps.push_back("badge"); });
    // A null context is recorded under another name, so an expected "popup" also proves that a
    // context was passed.
    seams.showAnnouncementPopup.replace([](BuildContext* context) {
      gSteps.push_back(context ? "popup" : "popup without context");
    });
    answerServices(json::array({serviceJson("paid-1")}));
    fakes::installFreeVpnRoutes(*backend, fakes::freeVpnSampleData());
  }
  // The seams and the held completer are globals that outlive the fixture, so they are put back
  // here for the next test.
  ~TrialAndAnnouncementsTest() override {
    gHeldAnnouncements.reset();
    HomeFreeOffersSeams::resetForTest();
  }
};

TEST_F(TrialAndAnnouncementsTest, OfTwoTrialOfferLoadsOnlyTheSecondStoresItsOffer) {
  // Shared, so that every copy of the loader appends to the one list the test completes from. The
  // index is the order of the loads: 0 is the launch's, 1 and 2 are the test's own.
  auto offers = std::make_shared<std::vector<Completer<std::optional<json>>>>();
  HomeRecordLoader loader = [offers]() {
    offers->emplace_back();
    return offers->back().future();
  };
  // Mounted by hand to pass the loader in.
  tester.pumpWidget(
      SnackBarHost(MakeHomePage({.windowTrialOfferLoader = loader, .engine = engine})));
  settle();
  auto& home = state();
  ASSERT_EQ(offers->size(), 1u);  // the launch's own load
  // Spawned and not awaited: neither load can end before the test completes its offer.
  spawn(home._loadTrialOffer());
  spawn(home._loadTrialOffer());
  ASSERT_EQ(offers->size(), 3u);
  // Each load takes the next generation as it starts: 1 for the launch, then 2 and 3. Only an
  // answer whose generation is still the current one is stored.
  EXPECT_EQ(home.model().trial._accountLoadGeneration, 3);

  (*offers)[1].complete(json::object({{"offer", "first"}}));
  // This answer belongs to generation 2 while the counter stands at 3, so it is dropped even
  // though nothing has been stored yet.
  settle();
  EXPECT_FALSE(home.model().trial._windowTrialOffer);
  (*offers)[2].complete(json::object({{"offer", "second"}}));
  settle();
  ASSERT_TRUE(home.model().trial._windowTrialOffer);
  EXPECT_EQ((*home.model().trial._windowTrialOffer)["offer"], "second");
  (*offers)[0].complete(json::object({{"offer", "launch"}}));
  // The launch's answer arrives last and still must not replace the newer offer: the order of
  // starting decides, not the order of arrival.
  settle();
  EXPECT_EQ((*home.model().trial._windowTrialOffer)["offer"], "second");

  // Signed out, a load still takes a generation and asks nothing.
  MyAPI::_setAccessToken(std::nullopt);
  spawn(home._loadTrialOffer());
  EXPECT_EQ(home.model().trial._accountLoadGeneration, 4);
  EXPECT_EQ(offers->size(), 3u);
}

TEST_F(TrialAndAnnouncementsTest, TheAnnouncementStepsRunInOrderAndThePopupAfterTheFrame) {
  mount();
  settle();
  // The popup waits for a frame, so one is pumped before the list is compared.
  tester.pump();
  // The lists are compared whole, so a repeated, missing or swapped step fails, including the
  // second "badge".
  EXPECT_EQ(gSteps, (std::vector<std::string>{"referrals", "reminders", "announcements.restore",
                                              "announcements.refresh", "notifications.restore",
                                              "notifications.refresh", "badge", "badge", "popup"}));
}

TEST_F(TrialAndAnnouncementsTest, ASignOutBetweenTheStepsStopsTheRestAndShowsNoPopup) {
  // Filled before mounting, because the restore step is reached while mount() runs.
  gHeldAnnouncements.emplace();
  mount();
  EXPECT_EQ(gSteps, (std::vector<std::string>{"referrals", "reminders", "announcements.restore"}));
  // The token goes while the step is still pending, so the sequence finds the account signed out
  // when it resumes.
  MyAPI::_setAccessToken(std::nullopt);
  gHeldAnnouncements->complete();
  settle();
  // A frame and another settle give a late step or popup its chance to appear; only then does the
  // unchanged list prove that the sequence stopped.
  tester.pump();
  settle();
  EXPECT_EQ(gSteps, (std::vector<std::string>{"referrals", "reminders", "announcements.restore"}));
}

}  // namespace
}  // namespace quelvo::testing
