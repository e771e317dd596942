// Cards confirmed on the backend: an order waits for the account's checkout facts before its
// confirm, and a confirmed service change refreshes the services list.
#include "oskel/oskel_workspace_fixture.h"
#include "services/my_vpn/stores/active_services_cache.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;

class OskelConfirmActionsTest : public OskelWorkspaceTest {
 protected:
  void SetUp() override {
    OskelWorkspaceTest::SetUp();
    backend->on("GET", "/account/info", [this](const fakes::FakeRequest&) {
      std::lock_guard lock(mu);
      factsRead.push_back(std::chrono::steady_clock::now());
      return FakeResponse::success({{"in_app_checkout", false}, {"checkout_country", "DE"}});
    });
    mount();
    open();
  }
  std::vector<fakes::FakeRequest> confirmRequests() const {
    std::vector<fakes::FakeRequest> out;
    for (const auto& r : backend->requests()) {
      if (r.method == "POST" && r.path.ends_with("/confirm")) out.push_back(r);
    }
    return out;
  }
  size_t confirms() const { return confirmRequests().size(); }
  OskelAction propose(const std::string& text) {
    const size_t before = oskel().messages.size();
    state()._composer.setText(text);
    spawn(state()._send(), "send");
    EXPECT_TRUE(
        settleUntil([&] { return !oskel().busy && oskel().messages.size() == before + 2; }));
    return oskel().messages.back().actions.at(0);
  }

  std::mutex mu;
  std::vector<std::chrono::steady_clock::time_point> factsRead;
};

TEST_F(OskelConfirmActionsTest, AnOrderReadsTheCheckoutFactsBeforeItsConfirm) {
  const OskelAction order = propose("I want to order a VPN");
  oskel().checkoutContext.reset();
  {
    std::lock_guard lock(mu);
    factsRead.clear();
  }
  state()._action(order);
  ASSERT_TRUE(settleUntil([&] { return confirms() == 1 && !oskel().busy; }));
  std::lock_guard lock(mu);
  ASSERT_FALSE(factsRead.empty()) << "the facts were read";
  EXPECT_LT(factsRead.front(), confirmRequests().at(0).at) << "and before the confirm";
}

TEST_F(OskelConfirmActionsTest, AConfirmedServiceChangeRefreshesTheServices) {
  const OskelAction move = propose("move my VPN");
  ASSERT_EQ(move.kind, "service_change_location");
  const int64_t refreshes = ActiveServicesCacheService::refreshRequests().value();
  state()._action(move);
  ASSERT_TRUE(settleUntil([&] {
    return confirms() == 1 && !oskel().busy &&
           ActiveServicesCacheService::refreshRequests().value() == refreshes + 1;
  }));
  EXPECT_EQ(oskel().actionView(move).status, "completed");
}

}  // namespace
}  // namespace quelvo::testing
