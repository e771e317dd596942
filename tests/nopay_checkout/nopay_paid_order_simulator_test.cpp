// Against a spawned quelvo-sim: a new order paid on the simulator's https pay page lists its
// service, so the keep flow's count of own services grows when the purchase page closes.
#include <gtest/gtest.h>

#include <string>

#include "services/my_api/account_calls_state.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/order_api.h"
#include "session/store_fixture.h"
#include "support/curl_visit.h"
#include "support/simulator_process.h"

// Its own namespace: the folder builds as one unit with the other checkout tests.
namespace quelvo::testing::paid_order {
namespace {

class PaidOrderSimulator : public StoreTest {
 protected:
  PaidOrderSimulator() {
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    MyAPI::installSession();
    MyAPI::_setSession(makeStore());
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
  }
  ~PaidOrderSimulator() override {
    resetAccountCallsForTest();
    MyAPI::resetForTest();
  }
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "the task did not finish";
    return task.get();
  }
  std::vector<std::string> serviceIds() {
    const auto list = await(ActiveServicesApi::getActiveServices({.includeFree = false}));
    EXPECT_TRUE(list.isSuccess());
    std::vector<std::string> ids;
    for (const auto& s : list.value().value_or(ActiveServiceList{})) ids.push_back(s->id);
    return ids;
  }

  SimulatorProcess sim;
};

TEST_F(PaidOrderSimulator, ANewOrderPaidOnThePayPageListsItsServiceOnce) {
  ASSERT_TRUE(
      await(MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), "trial@quelvovpn.test", "demo1234"))
          .isSuccess());
  ASSERT_TRUE(serviceIds().empty());
  const auto order =
      await(OrderApi::createOrder("Berlin", "USD", std::nullopt, "de", "stripe_card", "p-de-1"));
  ASSERT_TRUE(order.isSuccess());
  ASSERT_TRUE(order.value()->paymentUrl);
  EXPECT_TRUE(serviceIds().empty()) << "nothing is listed before the payment";

  const std::string ca = sim.env("QUELVO_EXTRA_ROOTS_FILE");
  EXPECT_EQ(curlVisit(*order.value()->paymentUrl, ca), 200);
  EXPECT_EQ(curlVisit(*order.value()->paymentUrl, ca), 200);
  EXPECT_EQ(serviceIds(), std::vector<std::string>{order.value()->serviceId});
  const auto list = await(ActiveServicesApi::getActiveServices({.includeFree = false}));
  ASSERT_TRUE(list.isSuccess() && list.value() && list.value()->size() == 1);
  EXPECT_NE(list.value()->front()->location.find("Berlin"), std::string::npos);
}

}  // namespace
}  // namespace quelvo::testing::paid_order
