// The accept page of an invitation link and its invitation card: the sign-in prompt, the preview,
// the account-checked consent, join and decline with their errors, and "Later".
#include "pages/business/business_accept_page.h"

#include "business_pages_fixture.h"
#include "pages/business/company_invitation_card.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Follows an invitation link through the accept page over a fake backend. openPage first stores
// the link as pending and then opens the page, so a test can tell an outcome that uses the link up
// (join, "Later") from one that keeps it (a failed claim). The tests count requests per path as
// well as looking at the screen, since several of them are about a request that must not be sent.
const std::string kToken(43, 'T');
constexpr const char* kPreview = "/business/v1/me/invitations/preview";
constexpr const char* kClaim = "/business/v1/me/invitations/claim";
// The path contains the id of kInvitation, so the two have to change together.
constexpr const char* kDecline = "/business/v1/me/invitations/inv-1/decline";
constexpr const char* kRoute = "Business invitation";

const json kInvitation = {{"id", "inv-1"}, {"data", {{"company_name", "Blue Harbor"}}}};

class AcceptPageTest : public BusinessPagesTest {
 protected:
  void openPage() {
    Task<bool> storing =
        BusinessLinks::instance().consider("quelvovpn://business/join?token=" + kToken);
    // Stored before the page opens; otherwise a later check that nothing is pending would pass
    // without the page having cleared anything.
    ASSERT_TRUE(await(storing));
    open(kRoute, MakeBusinessAcceptPage(kToken));
  }
  bool showsText(const std::string& text) { return tester.exists(byText(text)); }
  std::string title() { return "Invitation to Blue Harbor"; }
};

TEST_F(AcceptPageTest, SignedOutAsksToSignInAndLoadsThePreviewAfterwards) {
  backend->on("POST", kPreview, FakeResponse::json(200, kInvitation));
  openPage();
  EXPECT_TRUE(tester.exists(byKey(Key("business-invite-sign-in-prompt"))));
  // Signed out, the page must not spend a request on the preview: the count stays 0 here and
  // becomes 1 after the sign-in.
  EXPECT_EQ(sent(kPreview), 0u);
  tester.tap(byKey(Key("business-invite-sign-in")));
  settle();
  ASSERT_EQ(topRoute(), kLoginPageRoute);
  // The account changes while the login page is still on top; popping it with true then returns to
  // the same accept page, which loads the preview by itself.
  signedInAs("acc-2");
  navigator().pop(true);
  ASSERT_TRUE(until([&] { return showsText(title()); }));
  EXPECT_EQ(topRoute(), kRoute) << "the page was not reopened";
  EXPECT_EQ(sent(kPreview), 1u);
  EXPECT_EQ(bodyOf(backend->requests(kPreview)[0]), json::object({{"token", kToken}}));
}

TEST_F(AcceptPageTest, ARefusedPreviewShowsItsTextAndLaterStillFinishes) {
  backend->on("POST", kPreview, FakeResponse::json(400, {{"detail", "Invitation expired"}}));
  signedInAs("acc-2");
  openPage();
  // The text looked for is the translated generic error, not the "Invitation expired" sent by the
  // server.
  ASSERT_TRUE(until([&] { return showsText(tr("business_error_generic")); }));
  EXPECT_FALSE(tester.exists(byKey(Key("business-invitation-card"))));
  // The refusal is reported exactly once, with the step that failed as its action.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second.value("action", ""), "preview");

  tester.tap(byKey(Key("business-invite-later")));
  // A depth of 1 means that only the first route is left, so the accept page has closed.
  ASSERT_TRUE(until([&] { return depth() == 1; }));
  EXPECT_FALSE(await(BusinessLinks::instance().pending())) << "Later forgets the link";
  // Both counts are unsigned, so a sum of 0 proves that neither a claim nor a decline went out.
  EXPECT_EQ(sent(kClaim) + sent(kDecline), 0u) << "the server is told nothing";
}

TEST_F(AcceptPageTest, AnAccountSwitchDuringTheConsentSendsNoClaim) {
  backend->on("POST", kPreview, FakeResponse::json(200, kInvitation));
  signedInAs("acc-2");
  openPage();
  ASSERT_TRUE(until([&] { return showsText(title()); }));
  tester.tap(byKey(Key("business-invitation-accept")));
  settle();
  ASSERT_TRUE(tester.exists(byKey(Key("business-consent-join"))));
  // Switches the account while the dialog is open. Consent given as acc-2 must not be used for
  // acc-3, so the join button has to disappear and only an OK remains.
  signedInAs("acc-3");
  settle();
  ASSERT_TRUE(tester.exists(byKey(Key("business-consent-account-changed"))));
  EXPECT_FALSE(tester.exists(byKey(Key("business-consent-join"))));
  tester.tap(byKey(Key("business-consent-ok")));
  drain();  // a changed account must claim nothing, however long we wait
  EXPECT_EQ(sent(kClaim), 0u);
  // Closing the dialog leaves the accept page open, so the new account can still act on the
  // invitation.
  EXPECT_EQ(topRoute(), kRoute);
}

TEST_F(AcceptPageTest, JoiningRefreshesTheCompaniesAndClosesThePage) {
  backend->on("POST", kPreview, FakeResponse::json(200, kInvitation));
  backend->on("POST", kClaim, FakeResponse::json(200, json::object()));
  signedInAs("acc-2");
  openPage();
  ASSERT_TRUE(until([&] { return showsText(title()); }));
  tester.tap(byKey(Key("business-invitation-accept")));
  settle();
  tester.tap(byKey(Key("business-consent-join")));
  // The page closes by itself after a successful claim; nothing in the test pops it.
  ASSERT_TRUE(until([&] { return depth() == 1; }));
  ASSERT_EQ(sent(kClaim), 1u);
  EXPECT_EQ(bodyOf(backend->requests(kClaim)[0]),
            json::object({{"invitation_id", "inv-1"}, {"consent", true}}));
  // At least one, because the test does not fix how many refreshes run.
  EXPECT_GE(sent("/business/v1/organizations"), 1u) << "the company lists were reloaded";
  EXPECT_FALSE(await(BusinessLinks::instance().pending()));
}

TEST_F(AcceptPageTest, AFailedClaimKeepsItsErrorThroughALaterDecline) {
  backend->on("POST", kPreview, FakeResponse::json(200, kInvitation));
  // The claim is refused with 409, so the join ends in an error with the page still open.
  backend->on("POST", kClaim, FakeResponse::json(409, {{"detail", "Already a member"}}));
  // The decline succeeds, but the refresh that follows is held: the card is still there.
  backend->on("POST", kDecline, FakeResponse::json(200, json::object()));
  signedInAs("acc-2");
  openPage();
  ASSERT_TRUE(until([&] { return showsText(title()); }));
  tester.tap(byKey(Key("business-invitation-accept")));
  settle();
  tester.tap(byKey(Key("business-consent-join")));
  ASSERT_TRUE(until([&] { return showsText(tr("business_error_generic")); }));
  EXPECT_EQ(topRoute(), kRoute);
  // After a failure the link has to survive, so that the user can try again.
  EXPECT_TRUE(BusinessLinks::instance().pendingInvitation().value()) << "the link is kept";

  // Set only now, after the page has loaded: the refresh that follows the decline never completes,
  // which keeps the page from closing before the error is checked.
  backend->on("GET", "/business/v1/organizations", FakeResponse::hang());
  tester.tap(byKey(Key("business-invitation-decline")));
  // Waits for the request itself, since the closing of the page cannot serve as a sign here.
  ASSERT_TRUE(until([&] { return sent(kDecline) == 1; }));
  drain();  // the decline's hung refresh must leave the old error, however long we wait
  EXPECT_TRUE(showsText(tr("business_error_generic"))) << "the old error stays";
}

}  // namespace
}  // namespace quelvo::testing
