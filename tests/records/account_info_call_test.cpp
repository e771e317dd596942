/*
 * Drives AccountInfoApi::getAccountInfo against the fake backend and checks both its result and
 * its side effect, the switch values it hands to the receivers in AccountInfoApi::switchHooks().
 * The local fixture replaces those receivers with recorders that append to one list, so a single
 * comparison covers values and order. Two tests instead install the real receivers of
 * CheckoutOpenPolicy and RussiaProtocolPolicy and read back what they keep. The account revision
 * ties it together: a value is applied for the revision its call started under, and an answer that
 * outlives that revision is dropped.
 */
#include "account_calls_fixture.h"
#include "services/checkout/checkout_open_policy.h"
#include "services/my_api/account_info_api.h"
#include "services/my_vpn/protocols/russia_protocol_policy.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

using fakes::FakeResponse;
using namespace std::chrono_literals;

// Turns each switch hook into a text note, so a test can compare the whole hand-over as one vector
// of strings. An empty vector then proves that a failed or superseded call moved no switch.
class AccountInfoCallTest : public testing::AccountCallsTest {
 protected:
  void SetUp() override {
    // The base set-up must come first: it resets the account call state and points MyAPI at a
    // fresh backend, and the recorders are then laid on top of that clean state.
    AccountCallsTest::SetUp();
    auto& h = AccountInfoApi::switchHooks();
    const auto note = [this](std::string what) { applied.push_back(std::move(what)); };
    // This recorder also writes the revision it was given, which lets a test check that the value
    // is tagged with the account it was read for. The other recorders ignore theirs.
    h.checkoutAbLabel = [note](const std::string& v, int64_t r) {
      note("ab=" + v + "@" + std::to_string(r));
    };
    h.ruSbpV1Default = [note](bool v, int64_t) { note(std::string("sbp=") + (v ? "1" : "0")); };
    h.vpnStatusDesign = [note](const std::string& v, int64_t) { note("design=" + v); };
    h.updateBannerEnabled = [note](bool v, int64_t) {
      note(std::string("update=") + (v ? "1" : "0"));
    };
    h.inviteBannerEnabled = [note](bool v, int64_t) {
      note(std::string("invite=") + (v ? "1" : "0"));
    };
    h.businessBannerEnabled = [note](bool v, int64_t) {
      note(std::string("business=") + (v ? "1" : "0"));
    };
    // Packs three flags into digits in the order gateway, happ, x2, so "happ=110" means the first
    // two are on and the x2 route is off.
    h.happConnectPolicy = [note](bool gateway, bool happ, bool x2, int64_t) {
      note(std::string("happ=") + (gateway ? "1" : "0") + (happ ? "1" : "0") + (x2 ? "1" : "0"));
    };
    h.trialAtCheckout = [note](bool v, int64_t) { note(std::string("trial=") + (v ? "1" : "0")); };
    h.networkCountry = [note](const std::string& v, int64_t) { note("country=" + v); };
  }
  std::vector<std::string> applied;
};

TEST_F(AccountInfoCallTest, ASuccessfulAnswerHandsEverySwitchToItsReceiverInOrder) {
  // The answer leaves out the update banner, business banner, happ connect and trial members on
  // purpose, so that their defaults are seen to reach the receivers as well.
  backend->on("GET", "/account/info",
              FakeResponse::success({{"client_id", "acc-1"},
                                     {"checkout_ab", "b"},
                                     {"ru_sbp_v1_default", "0"},
                                     {"vpn_status_design", " ring "},
                                     {"invite_banner_enabled", false},
                                     {"in_app_checkout", true},
                                     {"checkout_country", "ru"},
                                     {"happ_multi_route_x2_enabled", 0},
                                     {"network_country", "RU"}}));
  // Taken before the call, because the label must carry the revision that was current when the
  // read began.
  const auto revision = MyAPI::accountRevision().value();
  const auto result = await(AccountInfoApi::getAccountInfo({.reviewPrompt = true}));
  ASSERT_TRUE(result.isSuccess());
  EXPECT_EQ(result.value()->clientId, "acc-1");
  // The string "0" turns sbp off, " ring " arrives trimmed, and the absent banners and trial
  // arrive as 1. For happ, in_app_checkout with country "ru" allows the gateway (1), the absent
  // connect flag defaults to on (1), and the numeric 0 switches x2 off (0).
  EXPECT_EQ(applied, (std::vector<std::string>{"ab=b@" + std::to_string(revision), "sbp=0",
                                               "design=ring", "update=1", "invite=0", "business=1",
                                               "happ=110", "trial=1", "country=RU"}));
  const auto sent = backend->requests("/account/info").at(0);
  EXPECT_EQ(sent.header("X-Checkout-Reasons"), "store_catalog_failed,current_storefront");
  EXPECT_EQ(sent.header("X-Review-Prompt"), "1");
  EXPECT_EQ(sent.bearer(), testing::kTokenA);
}

TEST_F(AccountInfoCallTest, EveryReadRemembersTheNetworkCountryForTheProtocolWarning) {
  RussiaProtocolPolicy::resetForTest();
  Prefs::resetForTest({});
  RussiaProtocolPolicy::install();
  // The rounds build on each other: " de " is stored trimmed and in upper case as DE, the empty
  // value of the second round leaves DE standing, and "ru" then replaces it with RU. Resetting the
  // policy between rounds would defeat the middle case.
  for (const auto& [sent, remembered] :
       {std::pair{" de ", "DE"}, std::pair{"", "DE"}, std::pair{"ru", "RU"}}) {
    backend->on("GET", "/account/info", FakeResponse::success({{"network_country", sent}}));
    ASSERT_TRUE(await(AccountInfoApi::getAccountInfo({})).isSuccess());
    // Lets outstanding work come to rest before the stored preference is compared with the value
    // in memory.
    drain();
    EXPECT_EQ(RussiaProtocolPolicy::networkCountry(), remembered) << sent;
    EXPECT_EQ(Prefs::current()->getString(kRuProtocolPolicyCountryKey), remembered) << sent;
  }
  RussiaProtocolPolicy::resetForTest();
}

// Uses the real receivers, which replace the recorders of the fixture for the two hooks under
// test, and shows how differently they treat an account switch: the label belongs to the account,
// while the country survives.
TEST_F(AccountInfoCallTest, TheInstalledReceiversKeepTheLabelAndTheCountryOfTheAccountOnly) {
  Prefs::resetForTest();
  CheckoutOpenPolicy::resetForTest();
  RussiaProtocolPolicy::resetForTest();
  CheckoutOpenPolicy::install();
  RussiaProtocolPolicy::install();
  backend->on("GET", "/account/info",
              FakeResponse::success({{"checkout_ab", "b"}, {"network_country", " ru "}}));
  ASSERT_TRUE(await(AccountInfoApi::getAccountInfo()).isSuccess());
  EXPECT_EQ(CheckoutOpenPolicy::checkoutAb(), "b");
  EXPECT_EQ(RussiaProtocolPolicy::networkCountry(), "RU");

  // After a switch the label is gone, and a late value of the previous account moves nothing.
  const int64_t previous = MyAPI::accountRevision().value();
  // Raising the revision is what an account switch looks like to these classes. The label is read
  // as empty straight away, without a new account read.
  MyAPI::_raiseAccountRevision();
  EXPECT_EQ(CheckoutOpenPolicy::checkoutAb(), "");
  // Calls the hooks directly with the old revision, as an answer arriving after the switch would.
  // Neither "c" nor "DE" may be taken, so the label stays empty and the country stays RU.
  AccountInfoApi::switchHooks().checkoutAbLabel("c", previous);
  AccountInfoApi::switchHooks().networkCountry("DE", previous);
  EXPECT_EQ(CheckoutOpenPolicy::checkoutAb(), "");
  EXPECT_EQ(RussiaProtocolPolicy::networkCountry(), "RU");
  drain();
  CheckoutOpenPolicy::resetForTest();
  RussiaProtocolPolicy::resetForTest();
}

TEST_F(AccountInfoCallTest, WithoutTheReviewPromptTheHeaderIsAbsentAndABlankDesignIsLeftAlone) {
  backend->on("GET", "/account/info", FakeResponse::success({{"vpn_status_design", "   "}}));
  ASSERT_TRUE(await(AccountInfoApi::getAccountInfo({.forCheckout = true})).isSuccess());
  const auto sent = backend->requests("/account/info").at(0);
  EXPECT_FALSE(sent.header("X-Review-Prompt"));
  EXPECT_TRUE(sent.header("X-Checkout-Reasons"));
  // The other switches are still applied by this successful read, so the check counts the design
  // notes alone instead of expecting an empty list.
  EXPECT_EQ(std::count_if(applied.begin(), applied.end(),
                          [](auto& a) { return a.rfind("design=", 0) == 0; }),
            0);
}

TEST_F(AccountInfoCallTest, AnswersThatAreNoSuccessEnvelopeFailWithTheServersMessage) {
  struct Case {
    FakeResponse answer;
    std::string message;
  };
  // Covers an error status, data of the wrong type, missing data, a body that is no JSON, an HTTP
  // refusal and extreme nesting. A message in the body is passed on when there is one; otherwise
  // the text falls back to "unexpected_error". The refusal is recognised by its status code in the
  // text.
  const Case cases[] = {
      {FakeResponse::json(200, {{"status", "error"}, {"message", "no account"}}), "no account"},
      {FakeResponse::json(200, {{"status", "success"}, {"data", {1, 2}}, {"message", "odd"}}),
       "odd"},
      {FakeResponse::json(200, {{"status", "success"}}), "unexpected_error"},
      {FakeResponse::text(200, "<html>"), "unexpected_error"},
      {FakeResponse::refusal(403, "nope"), "403"},
      // nested deeper than any record: refused by the pipeline, never converted
      {FakeResponse::text(200,
                          R"({"status":"success","data":{"a":)" + std::string(100000, '[') +
                              std::string(100000, ']') + "}}",
                          "application/json"),
       "unexpected_error"},
  };
  for (const auto& c : cases) {
    backend->on("GET", "/account/info", c.answer);
    const auto result = await(AccountInfoApi::getAccountInfo());
    ASSERT_FALSE(result.isSuccess());
    EXPECT_NE(result.message()->describe().find(c.message), std::string::npos)
        << result.message()->describe();
  }
  // Checked after the loop, so it holds for all the cases together: no switch moved, and one app
  // error was recorded per case.
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(appErrors.size(), std::size(cases));
}

// The 401 triggers one refresh. When that is refused, the caller sees the text of the refresh and
// not the "expired" of the original answer, and no second refresh is tried.
TEST_F(AccountInfoCallTest, AFailedRefreshAnswersItsOwnMessage) {
  refreshWorks = false;
  backend->on("GET", "/account/info", FakeResponse::refusal(401, "expired"));
  const auto result = await(AccountInfoApi::getAccountInfo());
  EXPECT_EQ(result.message()->describe(), "refresh refused");
  EXPECT_EQ(refreshes, 1);
}

TEST_F(AccountInfoCallTest, AnAccountSwitchDuringTheCallDropsTheAnswerAndMovesNoSwitch) {
  // The delay of 300ms leaves the call open long enough to switch accounts in the middle of it.
  backend->on("GET", "/account/info", FakeResponse::success({{"checkout_ab", "b"}}).after(300ms));
  auto call = AccountInfoApi::getAccountInfo();
  // Waits until the backend has the request. Raising the revision earlier could stop the call
  // before it was sent, which is a different path from dropping an answer.
  ASSERT_TRUE(arrived("/account/info"));
  MyAPI::_raiseAccountRevision();
  const auto result = await(call);
  EXPECT_EQ(result.code(), "account_superseded");
  EXPECT_TRUE(applied.empty());

  // A caller's own test that turns false stops the call before it sends anything.
  const auto refused = await(
      AccountInfoApi::getAccountInfo({.isCurrent = [] { return std::optional<bool>(false); }}));
  EXPECT_EQ(refused.code(), "account_superseded");
  // The count is still 1 from the first call, which shows that the refused one sent nothing.
  EXPECT_EQ(backend->requests("/account/info").size(), 1u);
}

}  // namespace
}  // namespace quelvo
