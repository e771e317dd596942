// The company screens in a real 400 x 720 window over the fake backend; saves
// business_invite_signed_out.png, business_invite_preview.png, business_invite_consent.png,
// business_company.png, business_accounts.png and business_invitation_strip.png.
#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "features/business/business_state.h"
#include "pages/business/business_accept_page.h"
#include "pages/business/business_notices.h"
#include "pages/business/business_page.h"
#include "pages/business/company_details.h"
#include "services/my_api/my_api.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Photographs the company screens over canned backend replies. SetUp registers one company, one
// grant and one request that share an organization id, and an invitation preview; the tests then
// sign in, load the state and open a page. Pages that read the company state need a finished
// refresh first, so the second test runs one before the company page and another after changing
// the invitation list. Each screen is closed before the next one opens.
const std::string kToken(43, 'T');
// Wraps a list the way the fixture's list routes answer: a list of one record becomes an object
// whose "items" holds that record.
json items(json list) { return {{"items", std::move(list)}}; }

class BusinessPageScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The base SetUp may skip the test; returning here leaves backend null and the hooks
    // untouched.
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    BusinessState::resetForTest();
    BusinessState::lifecycle = [] { return std::nullopt; };
    backend = fakes::FakeBackend::started();
    backend->on(
        "POST", "/business/v1/me/invitations/preview",
        FakeResponse::json(200, {{"id", "inv-1"}, {"data", {{"company_name", "Blue Harbor"}}}}));
    // Organization 7 is the link between the replies: grant g1 and request r1 below both name it,
    // so the details page of this company can show the two of them.
    backend->on(
        "GET", "/business/v1/organizations",
        FakeResponse::json(
            200,
            items(json::array({{{"id", "7"}, {"name", "Northwind Labs"}, {"role", "member"}}}))));
    backend->on("GET", "/business/v1/me/invitations",
                FakeResponse::json(200, items(json::array())));
    backend->on("GET", "/business/v1/me/notifications",
                FakeResponse::json(200, items(json::array())));
    // The service sits two levels down, under "vpn" and then "data"; the organization id stays at
    // the top of the grant.
    backend->on(
        "GET", "/business/v1/me/vpn-grants",
        FakeResponse::json(
            200, items(json::array(
                     {{{"id", "g1"},
                       {"organization_id", "7"},
                       {"vpn", {{"data", {{"service_id", "9001"}, {"name", "Work VPN"}}}}}}}))));
    backend->on(
        "GET", "/business/v1/me/requests",
        FakeResponse::json(
            200,
            items(json::array({{{"id", "r1"},
                                {"organization_id", "7"},
                                {"data", {{"subject", "slow_speed"}, {"status", "resolved"}}}}}))));
    // Asks the backend for its base on each call, through this, so the hook must not be used once
    // the fixture is gone.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
  }
  void TearDown() override {
    ScreenTest::TearDown();
    BusinessState::resetForTest();
    backend.reset();
    MyAPI::resetForTest();
  }
  // Called by the tests rather than by SetUp, because the first picture needs the signed-out page.
  void signIn() {
    MyAPI::_setAccessToken("eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.a");
    MyAPI::_raiseAccountRevision();
  }
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(BusinessPageScreens, TheAcceptPageSignedOutWithThePreviewAndTheConsent) {
  open("Business invitation", MakeBusinessAcceptPage(kToken));
  ASSERT_NE(driver->find("business-invite-sign-in-prompt"), nullptr);
  EXPECT_GT(shoot("business_invite_signed_out.png", 0xFFFFFF, 8), 0.001);
  backToFirst();

  signIn();
  // The signed-out page was closed by backToFirst, so the preview is shown by a second page built
  // after the sign-in.
  open("Business invitation", MakeBusinessAcceptPage(kToken));
  // The card depends on the preview reply, which arrives through the main loop; looking for it
  // right after open could be too early.
  runMainLoopUntil([&] { return driver->find("business-invitation-card") != nullptr; });
  ASSERT_NE(driver->find("business-invitation-card"), nullptr);
  EXPECT_GT(shoot("business_invite_preview.png", 0xFFFFFF, 8), 0.001);
  ASSERT_TRUE(driver->tap("business-invitation-accept"));
  ASSERT_TRUE(settleOn("business-consent-join"));
  ASSERT_NE(driver->find("business-consent-join"), nullptr);
  // Measures the colour 0x101B30 instead of white, with a bound of 0.05, fifty times the 0.001
  // asked of the page shots above.
  EXPECT_GT(shoot("business_invite_consent.png", 0x101B30, 3), 0.05) << "the dialog shows";
  // Cancelling matters here: no claim route is registered on this backend, so the test must not go
  // on to join.
  ASSERT_TRUE(driver->tap("business-consent-cancel"));
  settle();
  backToFirst();
}

TEST_F(BusinessPageScreens, TheCompanyDetailsAndTheAccountsPage) {
  signIn();
  Task<void> loading = BusinessState::instance().refresh();
  // The page is opened only once the refresh is done, so that the grant is already in the company
  // state.
  runMainLoopUntil([&] { return loading.done(); });
  // The page is tied to the account revision passed in, so it is read after signIn has raised it.
  open("Company Details",
       MakeCompanyDetails({{"id", "7"}, {"name", "Northwind Labs"}, {"role", "member"}},
                          MyAPI::accountRevision().value()));
  // Waits for the request card, because the requests are not among what the wait above covered.
  runMainLoopUntil([&] { return driver->find("business-request-r1") != nullptr; });
  ASSERT_NE(driver->find("business-grant-card-g1"), nullptr);
  EXPECT_GT(shoot("business_company.png", 0xFFFFFF, 8), 0.001);
  backToFirst();

  open(kBusinessPageRoute, MakeBusinessPage());
  ASSERT_TRUE(settleOn("accounts-add"));
  ASSERT_NE(driver->find("accounts-add"), nullptr);
  EXPECT_GT(shoot("business_accounts.png", 0xFFFFFF, 8), 0.0005);
  backToFirst();

  // Replaces the empty list from SetUp for this route. The state still holds the old answer until
  // the second refresh below has finished.
  backend->on(
      "GET", "/business/v1/me/invitations",
      FakeResponse::json(
          200,
          items(json::array({{{"id", "inv-1"}, {"data", {{"company_name", "Blue Harbor"}}}}}))));
  Task<void> reloading = BusinessState::instance().refresh();
  runMainLoopUntil([&] { return reloading.done(); });
  // The strip is placed in a bare column, with 48 units of space above it, instead of inside a
  // full page.
  open("Strip", PrimaryBackground(Column({SizedBox(0, 48), MakeBusinessInvitationStrip(true)})));
  ASSERT_NE(driver->find("business-invitation-strip"), nullptr);
  EXPECT_GT(shoot("business_invitation_strip.png", 0x162238, 3), 0.005) << "the strip shows";
  backToFirst();
}

}  // namespace
}  // namespace quelvo::testing
