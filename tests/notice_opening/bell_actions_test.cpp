// What a server notification leads to, the kinds of push_opened, and the proposal confirmation
// with its path and redirect rules.
#include "services/notifications/bell_actions.h"

#include <gtest/gtest.h>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/scheduler.h"
#include "services/my_api/assistant_api.h"
#include "services/my_api/my_api.h"
#include "services/notifications/push_target.h"
#include "widgets/announcements/bell_notices.h"

namespace quelvo::testing {
namespace {

// Rows with two signals show which one wins: the renewal category with a service id beats the key,
// and the key zero_service_nudge beats the payload change_ip:7. The key payment_failed leads to
// checkout with an empty payload, but with the payload "hello" the result is plain text.
TEST(BellActions, TheRulesInOrder) {
  struct Case {
    std::string category, key, payload;
    std::optional<std::string> serviceId;
    BellAction action;
  };
  // These sit around the length limits of a confirmation token. 32 characters pass, 31 and 65 do
  // not. The row with t31 adds a blank on both sides, which makes 33 characters after the colon,
  // so it yields text because the blanks are trimmed before the length is judged.
  const std::string t32(32, 'a'), t31(31, 'a'), t65(65, 'a');
  const std::vector<Case> cases = {
      {"", "", "vpn:5", std::nullopt, BellAction::openVpn},
      {"", "", " vpn:5", std::nullopt, BellAction::openVpn},
      {"", "", "vpn:05", std::nullopt, BellAction::text},
      {"", "", "agent_confirm:" + t32, std::nullopt, BellAction::agentConfirm},
      {"", "", "agent_confirm: " + t31 + " ", std::nullopt, BellAction::text},
      {"", "", "agent_confirm:" + t65, std::nullopt, BellAction::text},
      {"", "", "agent_confirm_id:0", std::nullopt, BellAction::text},
      {"", "", "agent_confirm_id:12", std::nullopt, BellAction::agentConfirm},
      {"", " Payment_Failed ", "", std::nullopt, BellAction::checkout},
      {"", "payment_failed", "hello", std::nullopt, BellAction::text},
      {"", "", "checkout", std::nullopt, BellAction::checkout},
      {"", "", "support_ticket: S00123456 ", std::nullopt, BellAction::support},
      {"", "", "support_ticket:5012", std::nullopt, BellAction::text},
      {"", "", "change_ip:7", std::nullopt, BellAction::changeIp},
      {"", "zero_service_nudge", "change_ip:7", std::nullopt, BellAction::offer},
      {"renewal", "zero_service_nudge", "", std::string("1001"), BellAction::renewal},
      {"", "", "announcement:news-1", std::nullopt, BellAction::announcement},
      {"", "", "announcement:   ", std::nullopt, BellAction::text},
      {"", "", "", std::nullopt, BellAction::text},
  };
  // The index goes into the failure message because several rows share an empty payload and could
  // not be told apart by it.
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(bellActionFor(c.category, c.key, c.payload, c.serviceId), c.action)
        << i << ": " << c.payload;
  }
}

// The kind is read from the payload as it came, unlike the action above: " vpn:5" opens the VPN
// there but counts as "other" here. An empty payload lets the action field decide, and a blank or
// absent one without an action is "text".
TEST(BellActions, TheKindsOfAnOpening) {
  const std::vector<std::pair<PushData, std::string>> cases = {
      {{{"payload", "vpn:5"}}, "vpn"},
      {{{"payload", " vpn:5"}}, "other"},
      {{{"payload", "change_ip:5"}}, "change_ip"},
      {{{"payload", ""}, {"action", "change_ip"}, {"service_id", "5"}}, "change_ip"},
      {{{"payload", "announcement:x"}}, "announcement"},
      {{{"payload", "support_ticket:S00123456"}}, "support"},
      {{{"payload", "agent_confirm_id:3"}}, "agent_confirm"},
      {{{"payload", "checkout"}}, "checkout"},
      {{{"payload", "home"}}, "home"},
      {{{"payload", "hello"}}, "other"},
      {{{"payload", "  "}}, "text"},
      {{}, "text"},
  };
  for (const auto& [data, kind] : cases) {
    // The last row has no payload key at all, so the message looks for the key before reading it.
    EXPECT_EQ(PushOpen::openedKind(data), kind)
        << (data.count("payload") ? data.at("payload") : "");
  }
}

// A bracket holding a price is cut together with the blank before it, while "(soon)" has no number
// and stays. "(3 months)" has a number but is the whole label, so cutting it would leave an empty
// button. A blank label gives no label.
TEST(BellActions, ThePriceInALabelGoes) {
  Announcement a;
  a.ctaLabel = "Renew (from 3.99)";
  EXPECT_EQ(bellButtonLabel(a), "Renew");
  a.ctaLabel = "Renew (soon)";
  EXPECT_EQ(bellButtonLabel(a), "Renew (soon)");
  a.ctaLabel = "(3 months)";
  EXPECT_EQ(bellButtonLabel(a), "(3 months)");
  a.ctaLabel = "  ";
  EXPECT_FALSE(bellButtonLabel(a));
}

TEST(BellActions, OnlyWebRedirectsWithAHostOpen) {
  EXPECT_TRUE(agentRedirectAllowed("https://example.org/done"));
  EXPECT_TRUE(agentRedirectAllowed("http://example.org"));
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "https://u@example.org/",
                          "https:///nohost", "quelvovpn://buy"}) {
    EXPECT_FALSE(agentRedirectAllowed(bad)) << bad;
  }
}

// Runs the confirmation over real requests to a local fake backend. MyAPI keeps static state, so
// it is reset both before and after each test.
class ProposalConfirm : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    backend = fakes::FakeBackend::started();
    // The hook reads the backend member at call time, so it may be called only while the fixture
    // still holds a backend.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "acc-1", .sid = "s1"}));
    MyAPI::_raiseAccountRevision();
  }
  void TearDown() override {
    backend.reset();
    MyAPI::resetForTest();
  }
  // Passing both an id and a token shows which of them is used. The answer arrives over a socket
  // and continues on the fake scheduler, so the wait has to drive both the main loop and the
  // clock.
  AgentProposalAnswer confirm(std::optional<int64_t> id, std::optional<std::string> token) {
    auto task = AssistantApi::confirmAgentProposal(id, std::move(token));
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    return task.get();
  }
  ScopedFakeScheduler clock;
  std::unique_ptr<fakes::FakeBackend> backend;
};

// The blank title is replaced by the default one, and the message is trimmed from " Done " to
// "Done".
TEST_F(ProposalConfirm, ByIdByTokenAndNeverWithAnUnsafeToken) {
  backend->on("POST", "/account/proposals/{id}/confirm",
              fakes::FakeResponse::json(200, {{"ok", true},
                                              {"title", " "},
                                              {"message", " Done "},
                                              {"redirect_url", "https://example.org/x"}}));
  const auto byId = confirm(42, std::nullopt);
  EXPECT_TRUE(byId.ok);
  EXPECT_EQ(byId.title, "QuelvoVPN");
  EXPECT_EQ(byId.message, "Done");
  EXPECT_EQ(byId.redirectUrl, "https://example.org/x");
  const auto sent = backend->requests("POST", "/account/proposals/42/confirm");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].header("Accept"), "application/json");

  const std::string token(40, 'T');
  // The answer holds the string "true" instead of the JSON boolean, and that does not count as
  // success, although the request itself was sent once.
  backend->on("POST", "/account/proposals/token/{t}/confirm",
              fakes::FakeResponse::json(200, {{"ok", "true"}}));
  EXPECT_FALSE(confirm(std::nullopt, token).ok);
  EXPECT_EQ(backend->requests("POST", "/account/proposals/token/" + token + "/confirm").size(), 1u);

  // A token that would leave its path segment is never sent; with no id nothing is sent.
  std::string unsafe = "a/../b";
  // The text has 6 characters and is padded to 40, a length that is accepted above, so it can be
  // refused only for its characters.
  unsafe.resize(40, 'x');
  const size_t before = backend->requestCount();
  EXPECT_FALSE(confirm(std::nullopt, unsafe).ok);
  EXPECT_EQ(backend->requestCount(), before);
  // The usable id takes over from the refused token, so the request goes to the id path.
  confirm(7, unsafe);
  EXPECT_EQ(backend->requests("POST", "/account/proposals/7/confirm").size(), 1u);
  // A 31-character token falls back to the id too.
  confirm(8, std::string(31, 'a'));
  EXPECT_EQ(backend->requests("POST", "/account/proposals/8/confirm").size(), 1u);

  // Registering the same route again has to replace the earlier answer. A 500 with a body that is
  // not JSON must end as a plain failure with no redirect.
  backend->on("POST", "/account/proposals/{id}/confirm", fakes::FakeResponse::text(500, "oops"));
  const auto broken = confirm(9, std::nullopt);
  EXPECT_FALSE(broken.ok);
  EXPECT_FALSE(broken.redirectUrl);
}

}  // namespace
}  // namespace quelvo::testing
