// The company details page: grants and their marks, the request form in its two modes, replies,
// and what an account change leaves.
#include "pages/business/company_details.h"

#include "business_pages_fixture.h"
#include "pages/home/home_hook_slots.h"
#include "services/purchased_service_intent.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

constexpr const char* kRequests = "/business/v1/me/requests";
constexpr const char* kCompanyDetailsRoute = "Company Details";

// Without a service the "vpn" part is absent altogether, which also leaves the grant without a
// name. The company id is the number 7 here, while the page is opened with the text "7"; the two
// have to match.
json grant(const std::string& id, std::optional<std::string> service, const char* name = "Office") {
  json g = {{"id", id}, {"organization_id", 7}};
  if (service) g["vpn"] = {{"data", {{"service_id", *service}, {"name", name}}}};
  return g;
}

class CompanyDetailsTest : public BusinessPagesTest {
 protected:
  // The default answers are an empty request list and an accepted send. Tests that need others
  // register them before opening the page.
  CompanyDetailsTest() {
    resetCompanyDetailsSeamsForTest();
    PurchasedServiceIntent::resetForTest();
    backend->on("GET", kRequests, FakeResponse::json(200, listOf(json::array())));
    backend->on("POST", kRequests, FakeResponse::json(201, json::object()));
  }
  // A test publishes a hook whose owner is one of its own locals, so the slots are cleared before
  // the next test.
  ~CompanyDetailsTest() override {
    resetCompanyDetailsSeamsForTest();
    HomeHookSlots::resetForTest();
  }
  // The grants are served and loaded into the company state before the page is built, so the first
  // frame can already show them. The revision is read after signing in, because signing in raises
  // it; an earlier value would open the page as outdated.
  void openCompany(json grants, const char* role = "member") {
    serveCompanies(json::array(), json::array(), std::move(grants));
    signedInAs("acc-1");
    Task<void> loading = BusinessState::instance().refresh();
    await(loading);
    // Counted before opening, so the wait below is met by a read of the new page and not by one
    // from an earlier round, as when a test opens the page twice.
    const size_t reads = backend->requests("GET", kRequests).size();
    open(kCompanyDetailsRoute, MakeCompanyDetails({{"id", "7"}, {"name", "Acme"}, {"role", role}},
                                                  MyAPI::accountRevision().value()));
    // The page reads its requests list; what a test reads of it, it waits for itself.
    ASSERT_TRUE(until([&] { return backend->requests("GET", kRequests).size() > reads; }));
  }
  bool has(const std::string& key) { return tester.exists(byKey(Key(key))); }
  // Needs at least one send: back() on an empty list is undefined. Callers wait for the sent
  // message first.
  json lastSent() { return bodyOf(backend->requests("POST", kRequests).back()); }
};

TEST_F(CompanyDetailsTest, WithoutGrantsARequestIsGeneralWithoutDiagnostics) {
  for (const char* role : {"member", "admin"}) {
    SCOPED_TRACE(role);
    openCompany(json::array(), role);
    ASSERT_TRUE(has("business-company-no-vpn"));
    EXPECT_TRUE(
        tester.exists(byText(tr(std::string(role) == "admin" ? "business_company_no_vpn_admin_body"
                                                             : "business_company_no_vpn_body"))));
    EXPECT_TRUE(tester.exists(byText(tr("business_request_title"))));
    // The diagnostics choice belongs to a report about a granted service, and here there is none.
    EXPECT_FALSE(has("business-report-diagnostics"));
    navigator().pop();
    settle();
  }
}

TEST_F(CompanyDetailsTest, BlanksSendNothingAndTheModeDecidesSubjectAndConsent) {
  openCompany(json::array({grant("g1", "42")}));
  // The tap turns consent on, which is the true expected in the body sent at the end.
  tester.tap(byKey(Key("business-report-diagnostics")));
  settle();
  tester.enterText(byKey(Key("business-report-text")), "   ");
  tester.tap(byKey(Key("business-report-send")));
  drain();  // a blank report must send nothing, however long we wait
  EXPECT_TRUE(backend->requests("POST", kRequests).empty());

  tester.enterText(byKey(Key("business-report-text")), " slow at night ");
  tester.tap(byKey(Key("business-report-send")));
  ASSERT_TRUE(until([&] { return tester.exists(byText(tr("business_report_sent"))); }));
  // The text arrives without its outer blanks. With a grant present the subject is "slow_speed";
  // the last test of this file sends without a grant and gets "general" and no consent.
  EXPECT_EQ(lastSent(), json::object({{"organization_id", "7"},
                                      {"subject", "slow_speed"},
                                      {"body", "slow at night"},
                                      {"diagnostics_consent", true}}));
}

TEST_F(CompanyDetailsTest, GrantsAreMarkedForTheConnectedServiceAndAnUnnamedOneIsInert) {
  // Three sources can mark a grant, and each is given a different service: 42 is connected, 43 is
  // selected on home, 44 is remembered as purchased. Grant g5 with 45 matches none of them, and g3
  // has no service to match.
  companyDetailsSeams().activeServiceId = [] { return std::optional<std::string>("42"); };
  // The home screen's selection comes through its published hook.
  int home = 0;
  HomeHookSlots::instance().oskelSelectedServiceIdHook.publish(
      &home, [] { return std::optional<std::string>("43"); });
  // Remembered for acc-1, the client that openCompany signs in; the intent is kept per account.
  Task<void> remembering = PurchasedServiceIntent::instance().remember("44", "acc-1");
  await(remembering);
  openCompany(json::array({grant("g1", "42"), grant("g2", "43"), grant("g3", std::nullopt),
                           grant("g4", "44"), grant("g5", "45")}));
  ASSERT_TRUE(has("business-grant-card-g1"));
  EXPECT_TRUE(has("business-grant-selected-g1")) << "the connected service";
  EXPECT_TRUE(has("business-grant-selected-g2")) << "the one selected on home";
  EXPECT_TRUE(has("business-grant-selected-g4")) << "the purchased-service intent";
  EXPECT_FALSE(has("business-grant-selected-g3"));
  EXPECT_FALSE(has("business-grant-selected-g5"));
  EXPECT_TRUE(tester.exists(byText("VPN")));
  tester.tap(byKey(Key("business-grant-card-g3")));
  settle();
  EXPECT_EQ(topRoute(), kCompanyDetailsRoute) << "a grant without a service ignores taps";
  tester.tap(byKey(Key("business-grant-card-g1")));
  settle();
  // The tap closed the details page and left one route. It also replaced the remembered service 44
  // with the tapped 42.
  EXPECT_EQ(depth(), 1u);
  EXPECT_EQ(PurchasedServiceIntent::instance().pendingFor("acc-1"), "42");
}

TEST_F(CompanyDetailsTest, ASwitchEmptiesTheRepliesSheetAndShowsTheNotice) {
  backend->on(
      "GET", kRequests,
      FakeResponse::json(
          200, listOf(json::array(
                   {{{"id", "r1"},
                     {"organization_id", "7"},
                     {"data", {{"subject", "billing"}, {"status", "closed"}, {"body", "Q"}}}},
                    {{"id", "r2"}, {"organization_id", "8"}, {"data", json::object()}}}))));
  backend->on("GET", "/business/v1/me/requests/r1/comments",
              FakeResponse::json(200, listOf(json::array({{{"data", {{"body", "Answer"}}}}}))));
  openCompany(json::array());
  ASSERT_TRUE(until([&] { return has("business-request-r1"); }));
  EXPECT_FALSE(has("business-request-r2")) << "another company's request";
  EXPECT_TRUE(tester.exists(byText("billing")));
  // A closed request carries no status mark.
  EXPECT_FALSE(has("business-request-status-r1"));
  tester.tap(byKey(Key("business-request-r1")));
  ASSERT_TRUE(until([&] { return tester.exists(byText("Answer")); }));
  // The new sign-in raises the revision under an open sheet. The reply text has to go at once,
  // while the sheet itself stays until it is popped; the page beneath then shows the notice.
  signedInAs("acc-2");
  settle();
  EXPECT_FALSE(tester.exists(byText("Answer")));
  EXPECT_TRUE(has("business-replies-sheet"));
  navigator().pop();
  settle();
  EXPECT_TRUE(has("business-company-account-changed"));
}

TEST_F(CompanyDetailsTest, RepliesThenASendShowOnlyTheSendsOutcome) {
  // The replies fail with 503 while the send succeeds, so two outcomes compete for the same page.
  backend->on("GET", "/business/v1/me/requests/r1/comments",
              FakeResponse::json(503, {{"detail", "busy"}}));
  backend->on(
      "GET", kRequests,
      FakeResponse::json(
          200, listOf(json::array(
                   {{{"id", "r1"}, {"organization_id", 7}, {"data", {{"status", "open"}}}}}))));
  openCompany(json::array());
  ASSERT_TRUE(until([&] { return has("business-request-r1"); }));
  // Nothing is settled between opening the replies and sending, so the reply load may still be
  // running when the send starts.
  tester.tap(byKey(Key("business-request-r1")));
  tester.enterText(byKey(Key("business-report-text")), "hello");
  tester.tap(byKey(Key("business-report-send")));
  ASSERT_TRUE(until([&] { return tester.exists(byText(tr("business_report_sent"))); }));
  drain();  // the failed replies must not replace the send's outcome, however long we wait
  EXPECT_TRUE(tester.exists(byText(tr("business_report_sent"))));
  EXPECT_EQ(lastSent().value("subject", ""), "general");
  // The fallback given here is true, so a body that lacks the field fails the check instead of
  // passing as false.
  EXPECT_EQ(lastSent().value("diagnostics_consent", true), false);
}

}  // namespace
}  // namespace quelvo::testing
