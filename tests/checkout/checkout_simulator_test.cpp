// End to end against quelvo-sim: the Happ upgrade opens the simulator's https pay page in the
// browser, and visiting a pay page (https, or the plain "/sim/pay/" twin) settles its invoice.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fake/fake_platform.h"
#include "services/checkout/checkout_install.h"
#include "services/happ_connect_policy.h"
#include "services/my_api/account_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/daemon_client.h"
#include "session/store_fixture.h"
#include "support/simulator_process.h"

namespace quelvo::testing {
namespace {

size_t checkoutSimBody(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// A browser's visit: GET with the simulator's certificate trusted; the status, 0 on failure.
long visit(const std::string& url, const std::string& caFile) {
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, checkoutSimBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return status;
}

class CheckoutSimulator : public StoreTest {
 protected:
  CheckoutSimulator() {
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, sim.env("QUELVOVPN_SOCKET").c_str(), 1);
    MyAPI::resetForTest();
    AccountApi::resetForTest();
    HappConnectPolicy::resetForTest();
    MyAPI::installSession();
    MyAPI::_setSession(makeStore());
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
    installCheckout();
  }
  ~CheckoutSimulator() override {
    HappConnectPolicy::resetForTest();
    AccountApi::resetForTest();
    MyAPI::resetForTest();
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      unsetenv(kDaemonSocketEnv);
    }
  }
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "the task did not finish";
    return task.get();
  }
  bool pendingListed(const std::string& invoice) {
    const auto orders = await(AccountApi::getPendingOrders());
    EXPECT_TRUE(orders.isSuccess());
    for (const auto& order : orders.value().value_or(std::vector<PendingOrder>{})) {
      if (order.invoiceId == invoice) return true;
    }
    return false;
  }
  std::string caFile() const { return sim.env("QUELVO_EXTRA_ROOTS_FILE"); }

  SimulatorProcess sim;
  fake::FakePlatform platform;

 private:
  std::optional<std::string> savedSocket_;
};

TEST_F(CheckoutSimulator, TheHappUpgradePaysOnTheSimulatorsHttpsPage) {
  ASSERT_TRUE(
      await(MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), "demo@quelvovpn.test", "demo1234"))
          .isSuccess());
  const auto link = await(AccountApi::getServiceHappLink("1485"));
  ASSERT_TRUE(link.isSuccess());
  ASSERT_TRUE(link.value()->upgradeCheckoutUrl);
  EXPECT_FALSE(link.value()->multiRouteX2);

  const auto outcome = await(HappConnectPolicy::openUpgradeCheckout(
      link.value()->upgradeCheckoutUrl, "en", true, "1485", "happ_page"));
  EXPECT_EQ(outcome, CheckoutOutcome::external);
  ASSERT_EQ(platform.urls->launched.size(), 1u);
  const std::string launched = platform.urls->launched[0];
  EXPECT_EQ(launched.rfind("https://127.0.0.1:", 0), 0u) << launched;

  EXPECT_EQ(visit(launched, caFile()), 200);
  const auto upgraded = await(AccountApi::getServiceHappLink("1485"));
  ASSERT_TRUE(upgraded.isSuccess());
  EXPECT_TRUE(upgraded.value()->multiRouteX2);
  EXPECT_FALSE(upgraded.value()->upgradeCheckoutUrl);
}

TEST_F(CheckoutSimulator, APaidInvoiceLeavesThePendingOrders) {
  ASSERT_TRUE(
      await(MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), "demo@quelvovpn.test", "demo1234"))
          .isSuccess());
  ASSERT_TRUE(pendingListed("inv-1001"));
  const std::string site =
      sim.env("QUELVO_SITE_BASES").substr(0, sim.env("QUELVO_SITE_BASES").find(','));
  EXPECT_EQ(visit(site + "/sim/pay/not%20an%20invoice", ""), 404);
  EXPECT_EQ(visit(site + "/sim/pay/inv-1001", ""), 200);
  EXPECT_FALSE(pendingListed("inv-1001"));
}

}  // namespace
}  // namespace quelvo::testing
