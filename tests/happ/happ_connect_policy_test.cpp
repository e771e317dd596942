// The Happ policy per account revision on the fake clock, the upgrade checkout's URLs, and the
// account information reaching the policy through the account call and the settings hub.
#include "services/happ_connect_policy.h"

#include <glib.h>

#include <map>
#include <string>

#include "pages/settings/settings_seams.h"
#include "records/account_calls_fixture.h"
#include "services/checkout/checkout_install.h"
#include "services/my_api/account_info_api.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/site_endpoint.h"
#include "services/prefs/prefs.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;

// The policy is static state shared by the tests, so it is reset before and after each one. The
// checkout is installed for real except for its last step, where a recorder takes the URL instead
// of opening a payment window.
class HappConnectPolicyTest : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    // The order matters: the reset puts back inert seams, the install fills them, and the recorder
    // then replaces one of them. Installing last could put the real payment step back.
    HappConnectPolicy::resetForTest();
    installCheckout();  // the order page of the site
    HappConnectPolicy::checkoutSeams().openPayment.replace(recordPayment);
    opened().clear();
  }
  void TearDown() override {
    HappConnectPolicy::resetForTest();
    AccountCallsTest::TearDown();
  }
  static int64_t revision() { return MyAPI::accountRevision().value(); }
  static int64_t policy() { return HappConnectPolicy::policyRevision.value(); }

  // The recorder is a static function without access to the fixture, so the URLs live in a
  // function-local static. It outlives each test, which is why SetUp clears it.
  static std::vector<std::string>& opened() {
    static std::vector<std::string> urls;
    return urls;
  }
  static Task<CheckoutOutcome> recordPayment(std::string url, std::string, std::string title) {
    EXPECT_EQ(title, "QuelvoVPN");
    opened().push_back(url);
    co_return CheckoutOutcome::external;
  }
  // Turns a URL's query into a map of decoded values, so "a%20b" reads "a b" and the order of
  // parameters does not matter. A URL that cannot be parsed fails the test and gives an empty map.
  static std::map<std::string, std::string> query(const std::string& url) {
    std::map<std::string, std::string> out;
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    EXPECT_NE(uri, nullptr) << url;
    if (uri == nullptr) return out;
    if (const char* q = g_uri_get_query(uri)) {
      GHashTable* params = g_uri_parse_params(q, -1, "&", G_URI_PARAMS_NONE, nullptr);
      GHashTableIter it;
      gpointer k = nullptr;
      gpointer v = nullptr;
      g_hash_table_iter_init(&it, params);
      while (g_hash_table_iter_next(&it, &k, &v))
        out[static_cast<char*>(k)] = static_cast<char*>(v);
      g_hash_table_unref(params);
    }
    g_uri_unref(uri);
    return out;
  }
};

TEST_F(HappConnectPolicyTest, FollowsTheCurrentAccountRevisionOnly) {
  const int64_t r = revision();
  // The arguments are the gateway flag, the main switch, the x2 switch and the revision they
  // belong to. Revision r + 5 is not the current one, so the call changes nothing, although it
  // would switch both features off.
  HappConnectPolicy::applyServerPolicy(true, false, false, r + 5);
  EXPECT_TRUE(HappConnectPolicy::isEnabled());
  EXPECT_TRUE(HappConnectPolicy::isMultiRouteX2Enabled());
  EXPECT_EQ(policy(), 0);
  EXPECT_EQ(HappConnectPolicy::_currentServerGatewayCheckoutAllowed(), std::nullopt);

  HappConnectPolicy::applyServerPolicy(true, true, false, r);
  EXPECT_EQ(policy(), 1);
  HappConnectPolicy::applyServerPolicy(true, true, false, r);
  EXPECT_EQ(policy(), 1) << "the same flags at the same revision";
  EXPECT_FALSE(HappConnectPolicy::isMultiRouteX2Enabled());
  EXPECT_EQ(HappConnectPolicy::_currentServerGatewayCheckoutAllowed(), true);

  // An account change: the gateway flag goes, the switches stay.
  MyAPI::_raiseAccountRevision();
  // Raising the account revision counts as a policy change by itself, because the gateway flag of
  // the old account stops being valid.
  EXPECT_EQ(policy(), 2);
  EXPECT_EQ(HappConnectPolicy::_currentServerGatewayCheckoutAllowed(), std::nullopt);
  EXPECT_TRUE(HappConnectPolicy::isEnabled());
  EXPECT_FALSE(HappConnectPolicy::isMultiRouteX2Enabled());
  HappConnectPolicy::applyServerPolicy(true, true, false, r);
  EXPECT_EQ(policy(), 2) << "the old account's information";

  // Nothing else changed, but the revision is new.
  HappConnectPolicy::applyServerPolicy(true, true, false, revision());
  EXPECT_EQ(policy(), 3);
  HappConnectPolicy::applyServerPolicy(false, true, false, revision());
  EXPECT_EQ(policy(), 4) << "the gateway flag alone";
  HappConnectPolicy::applyServerPolicy(false, false, false, revision());
  EXPECT_EQ(policy(), 5) << "a switch alone";
  EXPECT_FALSE(HappConnectPolicy::isEnabled());
}

TEST_F(HappConnectPolicyTest, AStoredPermissionNeedsASignedInAccount) {
  struct Row {
    bool stored;
    bool signedIn;
    std::optional<bool> reads;
  };
  // Only a stored permission depends on being signed in: without a token it reads as unknown. A
  // stored refusal reads as false either way.
  const Row rows[] = {
      {true, true, true}, {true, false, std::nullopt}, {false, true, false}, {false, false, false}};
  for (const auto& row : rows) {
    // The token is set again for each row, since an earlier row may have removed it, and it is
    // taken away only after the flag has been stored.
    MyAPI::_setAccessToken(kTokenA);
    HappConnectPolicy::applyServerPolicy(row.stored, true, true, revision());
    if (!row.signedIn) MyAPI::_setAccessToken(std::nullopt);
    EXPECT_EQ(HappConnectPolicy::_currentServerGatewayCheckoutAllowed(), row.reads)
        << row.stored << row.signedIn;
  }
}

// As a coroutine with parameters by value, it keeps its own copy of the information. The counter
// is a pointer and must outlive the task.
Task<std::optional<AccountInfo>> countedLoader(int* runs, AccountInfo info) {
  ++*runs;
  co_return info;
}
Task<std::optional<AccountInfo>> failingLoader(int* runs) {
  ++*runs;
  throw std::runtime_error("no answer");
  // This line is not reached, but it makes the function a coroutine. Without it the exception
  // would leave the call itself instead of being carried by the task.
  co_return std::nullopt;
}

TEST_F(HappConnectPolicyTest, TheGatewayLoaderRunsOnlyWhenSignedInWithoutACurrentFlag) {
  int runs = 0;
  AccountInfo info;
  info.happMultiRouteX2Enabled = false;
  GatewayAccessArgs args{[&runs, info] { return countedLoader(&runs, info); }};

  MyAPI::_setAccessToken(std::nullopt);
  auto signedOut = HappConnectPolicy::refreshGatewayAccess(args);
  // The result is true whether the load is skipped, succeeds or fails, so the run counter is what
  // tells these cases apart.
  EXPECT_TRUE(await(signedOut));
  EXPECT_EQ(runs, 0);

  MyAPI::_setAccessToken(kTokenA);
  auto loads = HappConnectPolicy::refreshGatewayAccess(args);
  EXPECT_TRUE(await(loads));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(HappConnectPolicy::isMultiRouteX2Enabled());
  // The information left the gateway flag at its default, which is stored as a refusal. That is a
  // known answer and not a missing one, so the next call does not load again.
  EXPECT_EQ(HappConnectPolicy::_currentServerGatewayCheckoutAllowed(), false);

  auto current = HappConnectPolicy::refreshGatewayAccess(args);
  EXPECT_TRUE(await(current));
  EXPECT_EQ(runs, 1) << "a current flag needs no load";

  // The new revision drops the stored flag, which makes the next refresh run its loader. Its
  // exception must not reach the caller.
  MyAPI::_raiseAccountRevision();
  GatewayAccessArgs failing{[&runs] { return failingLoader(&runs); }};
  auto swallowed = HappConnectPolicy::refreshGatewayAccess(failing);
  EXPECT_TRUE(await(swallowed));
  EXPECT_EQ(runs, 2);
}

TEST_F(HappConnectPolicyTest, ALoaderAnsweringAfterAnAccountChangeAppliesNothing) {
  Completer<std::optional<AccountInfo>> answer;
  // The loader captures nothing and reaches the local completer through this pointer, which is
  // cleared at the end because the completer dies with the test.
  static Completer<std::optional<AccountInfo>>* pending = nullptr;
  pending = &answer;
  GatewayAccessArgs args{[] { return pending->future(); }};
  auto refreshing = HappConnectPolicy::refreshGatewayAccess(args);
  // The account changes after the refresh has started and before the loader answers. The answer
  // would turn the main switch off, so finding it still on shows that it was dropped.
  MyAPI::_raiseAccountRevision();
  AccountInfo info;
  info.happConnectEnabled = false;
  answer.complete(info);
  EXPECT_TRUE(await(refreshing));
  EXPECT_TRUE(HappConnectPolicy::isEnabled());
  pending = nullptr;
}

TEST_F(HappConnectPolicyTest, UpgradeUrls) {
  SiteEndpoint::_setCurrent("https://site.example");
  struct Row {
    const char* name;
    std::optional<std::string> backend;
    bool x2;
    std::optional<std::string> serviceId;
    std::string prefix;
    std::map<std::string, std::string> params;
  };
  // A backend URL is trimmed and keeps its own multi_route, here "all", while x2 adds
  // multi_route_x2=1. A blank URL counts as none and leads to the site's order page, where the
  // trimmed service id and multi_route=x2 are added when given.
  const Row rows[] = {
      {"backend keeps its multi_route",
       " https://pay.example/up?multi_route=all&ref=a%20b ",
       true,
       "7",
       "https://pay.example/up?",
       {{"multi_route", "all"}, {"multi_route_x2", "1"}, {"ref", "a b"}}},
      {"backend without x2 unchanged",
       "https://pay.example/up?ref=1",
       false,
       std::nullopt,
       "https://pay.example/up?ref=1",
       {{"ref", "1"}}},
      {"no URL, no service",
       "   ",
       false,
       std::nullopt,
       "https://site.example/account-page/order?",
       {{"vpn_tier", "personal"}}},
      {"no URL, x2 and a service",
       std::nullopt,
       true,
       " 42 ",
       "https://site.example/account-page/order?",
       {{"vpn_tier", "personal"},
        {"service_id", "42"},
        {"multi_route", "x2"},
        {"multi_route_x2", "1"}}},
  };
  for (const auto& row : rows) {
    auto checkout =
        HappConnectPolicy::openUpgradeCheckout(row.backend, "en", row.x2, row.serviceId, "src");
    EXPECT_EQ(await(checkout), CheckoutOutcome::external) << row.name;
    ASSERT_FALSE(opened().empty()) << row.name;
    const std::string url = opened().back();
    EXPECT_EQ(url.rfind(row.prefix, 0), 0u) << row.name << ": " << url;
    // The whole map is compared, so a parameter too many fails the row just as a missing one does.
    EXPECT_EQ(query(url), row.params) << row.name << ": " << url;
  }
  // Text that is no URI is opened as it is.
  EXPECT_EQ(HappConnectPolicy::_upgradeUrl("not a uri", "", true, std::nullopt), "not a uri");
}

TEST_F(HappConnectPolicyTest, TheOrderPageWaitsForTheSiteBaseAtMostTwoSeconds) {
  // Turns the wait for the site base on for the length of this test, so that its time limit can be
  // observed.
  TestModeSwitch::Force wait(HappConnectPolicy::siteBaseWait, true);
  Prefs::resetForTest();
  EndpointConfig config = EndpointConfig::builtIn();
  config.site = SiteBaseList{backend->origin(0), "http://127.0.0.1:1"};  // two: a probe runs
  EndpointConfig::setCurrentForTest(config);
  SiteEndpoint::resetForTest();
  // The probe never gets an answer, so the time limit is the one thing that can let the checkout
  // go on.
  backend->onSite("GET", "/site.webmanifest", FakeResponse::hang());

  auto checkout = HappConnectPolicy::openUpgradeCheckout(std::nullopt, "en", false, "5", "src");
  // The clock moves only once the probe is out, so the test is sure to be inside the wait.
  ASSERT_TRUE(
      runMainLoopUntil([&] { return !backend->siteRequests("/site.webmanifest").empty(); }));
  // The limit of 2000 ms lies between the two steps: after 1900 the checkout still waits, and
  // after 200 more, at 2100, it goes on. The clock is a fake one, so no real time passes.
  clock.advance(std::chrono::milliseconds(1900));
  drain();
  EXPECT_FALSE(checkout.done()) << "waits for the site base";
  clock.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(await(checkout), CheckoutOutcome::external);
  ASSERT_EQ(opened().size(), 1u);
  // When the probe gives no result in time, the order page is opened on the first site of the
  // list.
  EXPECT_EQ(opened()[0].rfind(backend->origin(0) + "/account-page/order?", 0), 0u) << opened()[0];
  EXPECT_EQ(query(opened()[0]).at("service_id"), "5");

  // The site, the endpoints and the preferences are global, so they are put back for the tests
  // that follow.
  SiteEndpoint::resetForTest();
  EndpointConfig::resetForTest();
  Prefs::resetForTest();
}

TEST_F(HappConnectPolicyTest, WithoutTheCheckoutWindowTheUpgradeFails) {
  HappConnectPolicy::resetForTest();  // the inert seams: no checkout module
  auto checkout = HappConnectPolicy::openUpgradeCheckout(std::nullopt, "en", true, "5", "src");
  // The missing checkout is reported as an outcome that the caller can handle, not as an exception
  // or a task that never ends.
  EXPECT_EQ(await(checkout), CheckoutOutcome::failed);
}

TEST_F(HappConnectPolicyTest, AccountInformationReachesThePolicy) {
  // This connects the account call to the policy, so the switches below change without the test
  // applying anything itself.
  HappConnectPolicy::install();
  backend->on("GET", "/account/info",
              FakeResponse::success({{"email", "a@b.cd"}, {"happ_multi_route_x2_enabled", false}}));
  auto loading = AccountInfoApi::getAccountInfo();
  ASSERT_TRUE(await(loading).isSuccess());
  EXPECT_FALSE(HappConnectPolicy::isMultiRouteX2Enabled());
  // The answer says nothing about the main switch, which therefore stays on. One answer raises the
  // policy revision once, although it brings several flags.
  EXPECT_TRUE(HappConnectPolicy::isEnabled());
  EXPECT_EQ(policy(), 1);

  // The settings hub hands its account card's information on, and follows the main switch.
  SettingsSeams::resetForTest();
  AccountInfo info;
  info.happConnectEnabled = false;
  settingsSeams().happApplyAccountInfo(info, revision());
  EXPECT_FALSE(HappConnectPolicy::isEnabled());
  // The hub's own value has to follow the policy, so that the settings page reacts to the same
  // switch.
  EXPECT_FALSE(settingsSeams().happServerEnabled.value());
  SettingsSeams::resetForTest();
}

}  // namespace
}  // namespace quelvo::testing
