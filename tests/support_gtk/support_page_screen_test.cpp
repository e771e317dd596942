// The support page in a real window against the fake desk: signed in with tickets and an open
// reply composer, the amber unavailable box, and signed out. Saves support_*.png.
#include <chrono>

#include "fakes/fake_backend.h"
#include "fakes/support_routes.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/json_util.h"
#include "pages/support_page.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/my_api.h"
#include "services/support_tickets.h"
#include "support/screen_shots.h"
#include "widgets/scroll_notifications.h"

namespace quelvo::testing {
namespace {

// Dates are counted back from the current time, so a seeded ticket has the same age on every run,
// for example 30 hours.
std::string supportShotsAgo(std::chrono::hours ago) {
  return isoUtc(std::chrono::system_clock::now() - ago);
}

class SupportScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The base class may leave no host, and then no backend is started. TearDown copes with that,
    // because resetting an empty pointer does nothing.
    if (!host) return;
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    SupportTickets::resetForTest();
    backend = fakes::FakeBackend::started();
    // Any bearer token counts as acc-1 here, whoever it names. A request without one gets an empty
    // owner.
    fakes::installSupportRoutes(*backend, desk, [](const fakes::FakeRequest& r) {
      return r.bearer() ? std::string("acc-1") : std::string();
    });
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
  }
  // The base teardown runs while the backend still exists, because the currentBase hook reads
  // through it. Only then does the backend go.
  void TearDown() override {
    ScreenTest::TearDown();
    backend.reset();
    MyAPI::resetForTest();
  }
  void signIn() {
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "acc-1", .sid = "s1"}));
    MyAPI::_raiseAccountRevision();
  }
  void seed() {
    using std::chrono::hours;
    // Two tickets that differ in state: an open one from 30 hours ago, answered two hours later,
    // and a closed one from 24 * 12 hours, or 12 days, ago.
    auto open = fakes::supportTicketRow("S00005012", "open", "connection",
                                        "The tunnel drops every evening on my home Wi-Fi.",
                                        supportShotsAgo(hours(30)));
    open["subject"] = "Tunnel drops in the evening";
    open["replies"].push_back(
        fakes::supportReplyRow(9001, "Please try the Kestrix protocol in the server settings.",
                               supportShotsAgo(hours(28))));
    auto done = fakes::supportTicketRow("S00004870", "closed", "billing",
                                        "I was charged twice for the same month.",
                                        supportShotsAgo(hours(24 * 12)));
    // The fake desk's routes share this data, so it is changed under its mutex.
    std::lock_guard lock(desk->mu);
    desk->of("acc-1").tickets = nlohmann::json::array({open, done});
  }
  // The caller owns the surface that snapshot() returns, so it is destroyed once it has been
  // saved.
  void shot(const char* name) {
    cairo_surface_t* s = snapshot(name);
    save(s, name);
    cairo_surface_destroy(s);
  }

  std::shared_ptr<fakes::SupportFakeData> desk = std::make_shared<fakes::SupportFakeData>();
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(SupportScreens, SignedInWithTicketsAndAnOpenComposer) {
  signIn();
  seed();
  open("Support Page", MakeSupportPage(SupportSource::appSupport, "", SupportCategory::connection));
  ASSERT_TRUE(settleOn("support-reply-open-S00005012"));
  // The ticket list starts below the form: bring the button into the window first.
  Element* reply = driver->find("support-reply-open-S00005012");
  ASSERT_NE(reply, nullptr);
  // Scrolling is a task that runs over later frames. The tap must wait until the view has settled,
  // or it would aim at where the button used to be.
  spawn(ensureVisible(*reply, 0.5), "scroll to the reply button");
  settle();
  ASSERT_TRUE(driver->tap("support-reply-open-S00005012"));
  ASSERT_TRUE(settleOn("support-reply-S00005012"));
  shot("support_page.png");
}

TEST_F(SupportScreens, TheUnavailableBox) {
  signIn();
  // Replaces the desk's own send route with a bare 404, so the tap on send ends in the unavailable
  // box.
  backend->on("POST", "/support/tickets", fakes::FakeResponse::text(404, ""));
  open("Support Page",
       MakeSupportPage(SupportSource::appSupport, "My tunnel drops", SupportCategory::connection));
  ASSERT_TRUE(settleOn("support-send"));
  ASSERT_TRUE(driver->tap("support-send"));
  ASSERT_TRUE(settleOn("support-outcome-unavailable"));
  shot("support_page_unavailable.png");
}

// No signIn() here: the reset in SetUp has left no account, so the page shows its sign-in box.
TEST_F(SupportScreens, SignedOut) {
  open("Support Page", MakeSupportPage(SupportSource::appSupport, "", SupportCategory::connection));
  ASSERT_TRUE(settleOn("support-sign-in"));
  shot("support_page_signed_out.png");
}

}  // namespace
}  // namespace quelvo::testing
