#pragma once
// The renewal page pushed on a root navigator against the fake backend: a suspended service with
// three terms in USD, a referral balance the test sets and the fake launcher.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "pages/service_renewal_page/service_renewal_page.h"
#include "pages/service_renewal_page/service_renewal_state.h"
#include "records/account_calls_fixture.h"
#include "services/invite_after_payment.h"
#include "services/my_api/http/http_client.h"
#include "services/my_api/my_api.h"
#include "services/my_api/service_api.h"
#include "services/prefs/prefs.h"
#include "services/service_renewal_action.h"
#include "support/answer_counting_transport.h"
#include "testing/widget_tester.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::testing {

inline constexpr const char* kRenewalInfoPath = "/services/1479/renewal-info";
// Only stops a hang: the page's answers come over real sockets, slowly on a loaded machine.
inline constexpr std::chrono::seconds kRenewalAnswerLimit{60};

class RenewalPageTest : public AccountCallsTest {
 public:
  void SetUp() override {
    AccountCallsTest::SetUp();
    HttpClient& client = MyAPI::_client();
    transport = std::make_shared<AnswerCountingTransport>(client.transport());
    client.setTransport(transport);
    Prefs::resetForTest();
    InviteAfterPayment::resetForTest();
    ServiceRenewalPageSeams::resetForTest();
    PageRegistry::resetForTest();
    backend->on("GET", "/account/info", fakes::FakeResponse::success({{"email", "a@b.cd"}}));
    backend->on("GET", "/referral", [this](const fakes::FakeRequest&) {
      return fakes::FakeResponse::success(
          {{"code", "FRIEND7"}, {"balance", balance}, {"can_spend", true}});
    });
    // Each answer carries its number in the address, so a test can tell which one the page shows.
    backend->on("GET", kRenewalInfoPath, [this](const fakes::FakeRequest&) {
      if (infoDown) return fakes::FakeResponse::text(502, "<html>Bad gateway</html>", "text/html");
      nlohmann::json answer = info;
      answer["ipv4"] = "203.0.113." + std::to_string(++served);
      return fakes::FakeResponse::success(answer);
    });
    tester = std::make_unique<WidgetTester>(&clock);
    tester->setSize({480, 1400});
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
  void TearDown() override {
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    InviteAfterPayment::resetForTest();
    ServiceRenewalPageSeams::resetForTest();
    AccountCallsTest::TearDown();
  }

  static nlohmann::json option(const std::string& months, int term, const char* period,
                               const char* price, const char* until) {
    return {{"pricing_id", "1479-" + months},
            {"term", term},
            {"period", period},
            {"price", price},
            {"currency", "USD"},
            {"paid_until", until}};
  }
  // The demo's suspended Warsaw service: 1, 3 and 12 months.
  static nlohmann::json suspendedInfo() {
    return {{"label", ""},
            {"vpn_tier", "personal"},
            {"location_name", "Warsaw, Poland"},
            {"ipv4", "203.0.113.90"},
            {"status", "suspended"},
            {"paid_until", "2026-12-01T00:00:00Z"},
            {"restore_until", "2027-01-31T23:59:59Z"},
            {"renewal_action", "pay"},
            {"term", 1},
            {"period", "month"},
            {"price", "10.00"},
            {"currency", "USD"},
            {"total_price", "10.00"},
            {"pricing_id", "1479-1m"},
            {"renewal_choices",
             {{"can_pay", true},
              {"current_pricing_id", "1479-1m"},
              {"options", nlohmann::json::array(
                              {option("1m", 1, "month", "10.00", "2027-01-01T00:00:00Z"),
                               option("3m", 3, "month", "27.00", "2027-03-01T00:00:00Z"),
                               option("12m", 1, "year", "99.00", "2027-12-01T00:00:00Z")})}}}};
  }
  static nlohmann::json unpaidOrder() {
    return {{"paid", false},
            {"invoice_id", "2101"},
            {"service_id", "1479"},
            {"payment_url", "https://pay.example/2101"}};
  }

  Task<void> open(RenewalPageOpenOptions options = {}) {
    auto task = ServiceRenewalAction::openPage(home, "1479", std::nullopt, std::move(options));
    settle();
    return task;
  }
  // Frames move fake time, so each one waits until every request the page sent has its answer: a
  // slow machine then cannot run the page's fake-time limits (6 s for the account's checkout
  // facts) out while an answer is still on its way.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      for (int frame = 0; frame < 300; ++frame) {
        ASSERT_TRUE(answered()) << "a request of the page got no answer";
        if (tester->pumpAndSettle(1)) break;
      }
    }
    ASSERT_TRUE(answered()) << "a request of the page got no answer";
  }
  // Runs the loop and the work due now (the fake clock stands) until no request is waiting for its
  // answer, and then one more turn, for work an answer posted.
  bool answered() {
    bool turned = false;
    return runMainLoopUntil(
        [&] {
          clock.runUntilIdle();
          if (transport->unanswered() > 0) {
            turned = false;
            return false;
          }
          if (turned) return true;
          turned = true;
          return false;
        },
        kRenewalAnswerLimit);
  }
  // Runs the loop (pumping frames) until cond holds.
  bool until(const std::function<bool()>& cond) {
    return runMainLoopUntil([&] {
      tester->pump();
      return cond();
    });
  }
  bool shown(const std::string& key) const { return tester->exists(byKey(Key(key))); }
  // The payment watch's timer is running on the page on top.
  bool watching() {
    auto* e = tester->find(byTypeName("ServiceRenewalPage"));
    if (!e) return false;
    auto& state = tester->stateOf<ServiceRenewalPageState>(byTypeName("ServiceRenewalPage"));
    return state._watchTimer && state._watchTimer->active();
  }
  // The page shows the n-th renewal-info answer (its load ended).
  bool applied(size_t n) {
    if (!tester->find(byTypeName("ServiceRenewalPage"))) return false;
    auto& state = tester->stateOf<ServiceRenewalPageState>(byTypeName("ServiceRenewalPage"));
    return state._info && state._info->ipv4 == "203.0.113." + std::to_string(n);
  }
  size_t infoReads() const { return backend->requests(kRenewalInfoPath).size(); }
  void pay() {
    tester->tap(byKey(Key("renewal-pay")));
    tester->pump();
  }

  fake::FakePlatform platform;
  std::shared_ptr<AnswerCountingTransport> transport;
  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;
  nlohmann::json info = suspendedInfo();
  double balance = 0;
  size_t served = 0;
  bool infoDown = false;  // the renewal info answers a proxy's error page
};

}  // namespace quelvo::testing
