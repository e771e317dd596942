// The purchase page against a spawned quelvo-sim, as the demo account walks it: "DEMO10" makes the
// bar charge the quoted total, "Pay" hands the order to the browser and the page waits until the
// simulator's pay page has settled it.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "pages/purchase/subscription_page.h"
#include "services/checkout/checkout_install.h"
#include "services/invite_after_payment.h"
#include "services/my_api/account_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/daemon_client.h"
#include "services/prefs/prefs.h"
#include "session/store_fixture.h"
#include "support/simulator_process.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

// Drives one checkout from sign-in to settlement, with the widgets in this process and the API in
// a spawned simulator. The fixture points the daemon socket and the API base at that simulator,
// then mounts a one-route navigator whose build context the test opens the purchase page from.
// Waiting goes through one helper that runs timers and rebuilds the tree until a condition holds.
// The payment is a plain curl request to the URL the page launched, so the page learns of it only
// through its own check.
size_t purchaseSimBody(char* data, size_t size, size_t n, void* out) {
  // curl passes size * n bytes with no terminating null; returning any other count makes it abort
  // the transfer.
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// A browser's visit of the pay page, the simulator's certificate trusted; the status.
long payInBrowser(const std::string& url, const std::string& caFile) {
  CURL* curl = curl_easy_init();
  std::string body;
  // curl does not follow redirects unless told to, so a redirecting pay page would return its 3xx
  // status, not 200.
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, purchaseSimBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  // Stays 0 when the transfer fails, so a refused connection or a rejected certificate shows up as
  // 0 against the expected 200.
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return status;
}

// The list price is 4.99, so the "4.50 USD" expected later can't come from this package; it has to
// come from the quote.
VpnPackage berlin() {
  return VpnPackage::fromJson(RecordJson(nlohmann::json{
      {"id", "de-2"},
      {"names", nlohmann::json::array({{{"lang", "en"}, {"name", "Berlin"}}})},
      {"pricing",
       nlohmann::json::array(
           {{{"id", "de-2-1m"}, {"price", "4.99"}, {"currency", "USD"}, {"term", "1"}}})}}));
}

class PurchaseSimulator : public StoreTest {
 protected:
  PurchaseSimulator() {
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, sim.env("QUELVOVPN_SOCKET").c_str(), 1);
    Prefs::resetForTest();
    InviteAfterPayment::resetForTest();
    MyAPI::resetForTest();
    AccountApi::resetForTest();
    MyAPI::installSession();
    MyAPI::_setSession(makeStore());
    // Captures the fixture, so the hook must not be called once the fixture is gone.
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
    installCheckout();
    tester = std::make_unique<WidgetTester>(&clock);
    tester->setSize({480, 2400});  // the whole form in view
    tester->pumpWidget(Navigator({.routes = {{"/",
                                              [this](BuildContext&, const RouteSettings&) {
                                                return Builder([this](BuildContext& c) {
                                                  home = &c;
                                                  return SizedBox(1, 1);
                                                });
                                              }}},
                                  .root = true}));
    tester->pump();
  }
  ~PurchaseSimulator() override {
    // Unmounts the page while the tester, the clock and the simulator still exist; the resets come
    // after, when no widget is left to use that state.
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    InviteAfterPayment::resetForTest();
    AccountApi::resetForTest();
    MyAPI::resetForTest();
    // A variable that was absent is unset again, not left behind as an empty string.
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      unsetenv(kDaemonSocketEnv);
    }
  }
  // Answers arrive over real connections, so one pump is not enough. Each try runs due timers and
  // rebuilds before asking, so the condition sees the current tree.
  bool until(const std::function<bool()>& ready) {
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      tester->pump();
      return ready();
    });
  }
  bool shown(const std::string& key) const { return tester->exists(byKey(Key(key))); }

  // Built before the constructor body runs, which already needs its socket path.
  SimulatorProcess sim;
  fake::FakePlatform platform;
  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;

 private:
  std::optional<std::string> savedSocket_;
};

TEST_F(PurchaseSimulator, ThePromoTotalIsChargedAndThePaymentIsAwaitedUntilPaid) {
  const auto signing =
      MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), "demo@quelvovpn.test", "demo1234");
  ASSERT_TRUE(until([&] { return signing.done(); }));
  ASSERT_TRUE(signing.get().isSuccess());

  SubscriptionPageInputs in;
  in.package = berlin();
  in.countryId = "de";
  in.cityId = "de-ber";
  in.selectedLocationLabel = "Germany · Berlin";
  auto page = subscriptionPageSeams().open(home, std::move(in));
  // The simulator offers its code; the user takes the offer.
  ASSERT_TRUE(until([&] { return shown("promo-offer-DEMO10") && shown("purchase-pay"); }));
  tester->pumpAndSettle();  // the slide-in ends; a moving route takes no taps
  tester->tap(byKey(Key("promo-offer-DEMO10")));
  ASSERT_TRUE(until([&] { return shown("promo-applied"); }));
  EXPECT_TRUE(shown("checkout-total-due"));
  EXPECT_TRUE(tester->exists(byText("4.50 USD"))) << "the bar charges the quoted total";
  EXPECT_FALSE(shown("promo-next-payment")) << "a one-time purchase has no next payment";

  tester->tap(byKey(Key("purchase-pay")));
  ASSERT_TRUE(until([&] { return shown("purchase-awaiting"); }));
  // Must stop the test on failure, because launched[0] is read below.
  ASSERT_EQ(platform.urls->launched.size(), 1u);
  EXPECT_FALSE(page.done());

  // Not paid yet: a check says so and the page stays.
  tester->tap(byKey(Key("purchase-awaiting-check")));
  ASSERT_TRUE(until([&] { return shown("purchase-awaiting-not-seen"); }));
  EXPECT_FALSE(page.done());

  EXPECT_EQ(payInBrowser(platform.urls->launched[0], sim.env("QUELVO_EXTRA_ROOTS_FILE")), 200);
  tester->tap(byKey(Key("purchase-awaiting-check")));
  ASSERT_TRUE(until([&] { return page.done(); }));
  EXPECT_TRUE(page.get());
}

}  // namespace
}  // namespace quelvo::testing
