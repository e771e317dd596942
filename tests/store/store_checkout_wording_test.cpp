// The words of a checkout the recovery did not settle: only a receipt the backend refused is
// worded apart, and for a subscription the account's fresh services decide how.
#include "../telemetry/telemetry_fixture.h"
#include "foundation/app_id.h"
#include "localization/translations.h"
#include "services/my_purch/store_checkout.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// One product of each kind, because a refused receipt is worded by way of the account's services
// for the subscription alone.
const std::string kMonthSubscription = std::string(kAppId) + ".subscription.month";
const std::string kMonthOnce = std::string(kAppId) + ".purchase.month";

json service(const std::string& id, const std::string& billing, const std::string& access) {
  return {{"id", id}, {"billing_mode", billing}, {"access", access}};
}

// Builds on the telemetry fixture for its scripted backend, its sign-in and its way of running
// work until a condition holds.
class StoreCheckoutWording : public TelemetryTest {
 protected:
  // Asks for the wording under the account signed in at this moment. An empty isCurrent means that
  // no such check is given. If the wording never comes, the answer is an empty text, so the
  // caller's comparison fails too and get() is not called on an unfinished task.
  std::string word(const std::string& product, std::optional<std::string> refusal,
                   std::function<bool()> isCurrent = {}) {
    auto wording = StoreCheckout::checkoutFailureMessage(
        product, MyAPI::captureAccountRequestScope(), std::move(refusal), std::move(isCurrent));
    EXPECT_TRUE(until([&] { return wording.done(); }));
    return wording.done() ? wording.get() : std::string();
  }
  // Counts all requests so far, so a test has to compare with an earlier count to see that nothing
  // new was asked.
  size_t servicesAsked() const { return backend->requests("GET", "/services/active").size(); }
};

TEST_F(StoreCheckoutWording, ARefusedSubscriptionIsWordedByTheAccountsServices) {
  signIn("7");
  const std::string pending = tr("store_activation_pending");
  const std::string rejected = tr("store_purchase_rejected");
  const std::string active = tr("store_subscription_already_active");
  struct Case {
    const char* name;
    FakeResponse services;
    std::string expected;
  };
  // The account must own a service that a store renews before the wording says that a subscription
  // is already active. Being a guest or a company member is not enough, and services that cannot
  // be read count as none.
  const Case cases[] = {
      {"the store renews one of the account's own",
       FakeResponse::success(json::array({service("1", "subscription_google", "owner"),
                                          service("2", "subscription_apple", "owner")})),
       active},
      {"only a guest and a company service are renewed by the store",
       FakeResponse::success(json::array({service("3", "subscription_apple", "guest"),
                                          service("4", "subscription_apple", "corporate")})),
       rejected},
      {"the services cannot be read", FakeResponse::refusal(404, "gone"), rejected},
  };
  for (const auto& c : cases) {
    // Replaces the answer of the case before.
    backend->on("GET", "/services/active", c.services);
    EXPECT_EQ(word(kMonthSubscription, "store_purchase_rejected"), c.expected) << c.name;
  }
  const size_t asked = servicesAsked();
  // One request for each of the three cases: the services are asked for afresh and not remembered.
  EXPECT_EQ(asked, 3u);

  // Without a refused receipt, for a one-time product, or for a caller that moved on, nothing
  // is asked.
  EXPECT_EQ(word(kMonthSubscription, std::nullopt), pending);
  // Another refusal is worded like none at all.
  EXPECT_EQ(word(kMonthSubscription, "other"), pending);
  // A one-time product has no renewal to look for, so the refusal is worded directly.
  EXPECT_EQ(word(kMonthOnce, "store_purchase_rejected"), rejected);
  // The caller has moved on, so the refusal is not worded either and the neutral text is given.
  EXPECT_EQ(word(kMonthSubscription, "store_purchase_rejected", [] { return false; }), pending);
  EXPECT_EQ(servicesAsked(), asked);
}

}  // namespace
}  // namespace quelvo::testing
