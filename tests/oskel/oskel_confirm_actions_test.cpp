// Cards confirmed on the backend: an order (and a renewal's screen) waits for the account's
// checkout facts before its confirm, facts answered slowly still count, and a confirmed service
// change refreshes the services list.
#include <thread>

#include "foundation/scheduler.h"
#include "oskel/oskel_workspace_fixture.h"
#include "services/my_vpn/stores/active_services_cache.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;

// Opens the workspace with its own answer for the account info, which notes when each read arrives
// and can hold the answer back. The answer is given on the server's thread, so every field it
// shares with a test is used under the mutex.
class OskelConfirmActionsTest : public OskelWorkspaceTest {
 protected:
  void SetUp() override {
    OskelWorkspaceTest::SetUp();
    // Installed before mounting, because opening the panel already reads the facts.
    backend->on("GET", "/account/info", [this](const fakes::FakeRequest&) {
      std::chrono::milliseconds wait{0};
      nlohmann::json answer;
      {
        // Held only while the shared fields are copied. Sleeping under the lock would block a test
        // that wants to look at the reads in the meantime.
        std::lock_guard lock(mu);
        // Notes the arrival and not the answer, so a slow answer does not shift the order that is
        // checked later.
        factsRead.push_back(std::chrono::steady_clock::now());
        wait = factsWait;
        answer = facts;
      }
      std::this_thread::sleep_for(wait);  // on the server's thread: a slow answer
      return FakeResponse::success(answer);
    });
    mount();
    open();
  }
  std::vector<fakes::FakeRequest> confirmRequests() const {
    std::vector<fakes::FakeRequest> out;
    for (const auto& r : backend->requests()) {
      // Matches the confirm of any action, so a confirm sent for the wrong card is counted too.
      if (r.method == "POST" && r.path.ends_with("/confirm")) out.push_back(r);
    }
    return out;
  }
  size_t confirms() const { return confirmRequests().size(); }
  // Sends a text and returns the first card of the reply. The wait asks for two more messages than
  // before, the user's own and the answer, so it also works when the conversation is not empty.
  OskelAction propose(const std::string& text) {
    const size_t before = oskel().messages.size();
    state()._composer.setText(text);
    spawn(state()._send(), "send");
    EXPECT_TRUE(
        settleUntil([&] { return !oskel().busy && oskel().messages.size() == before + 2; }));
    return oskel().messages.back().actions.at(0);
  }

  // Guards the three fields below.
  std::mutex mu;
  std::vector<std::chrono::steady_clock::time_point> factsRead;
  std::chrono::milliseconds factsWait{0};
  nlohmann::json facts = {{"in_app_checkout", false}, {"checkout_country", "DE"}};
};

TEST_F(OskelConfirmActionsTest, AnOrderReadsTheCheckoutFactsBeforeItsConfirm) {
  const OskelAction order = propose("I want to order a VPN");
  // Opening the panel and sending the message may have left facts behind. They are dropped here
  // and the noted reads cleared, so any read seen later was made for this confirm.
  oskel().checkoutContext.reset();
  {
    std::lock_guard lock(mu);
    factsRead.clear();
  }
  state()._action(order);
  ASSERT_TRUE(settleUntil([&] { return confirms() == 1 && !oskel().busy; }));
  // Taken only after the wait, since the handler needs the same lock to answer.
  std::lock_guard lock(mu);
  ASSERT_FALSE(factsRead.empty()) << "the facts were read";
  EXPECT_LT(factsRead.front(), confirmRequests().at(0).at) << "and before the confirm";
}

TEST_F(OskelConfirmActionsTest, AScreenForARenewalReadsTheCheckoutFactsBeforeItOpens) {
  pump();
  // A read from the opening that is still under way would be noted after the clearing below and
  // taken for the card's own.
  ASSERT_TRUE(settleUntil([&] { return transport->unanswered() == 0; }));
  oskel().checkoutContext.reset();
  {
    std::lock_guard lock(mu);
    factsRead.clear();
  }
  // Built by hand and never proposed by the backend. The end is therefore read from actionView(),
  // which gives the card's current state, and not from a confirm request.
  OskelAction screen;
  screen.id = "screen-renewal";
  screen.kind = "app_open_screen";
  screen.status = "pending";
  screen.parameters = {{"screen", "home"}, {"purpose", "renewal"}};
  screen.expiresAt = scheduler().wallNow() + std::chrono::hours(1);
  state()._action(screen);
  ASSERT_TRUE(settleUntil([&] { return oskel().actionView(screen).status == "completed"; }));
  std::lock_guard lock(mu);
  EXPECT_FALSE(factsRead.empty()) << "the facts were read before the screen opened";
}

TEST_F(OskelConfirmActionsTest, CheckoutFactsAnsweredSlowlyStillGoOutWithTheMessage) {
  // Whatever the opening read has ended.
  pump();
  ASSERT_TRUE(settleUntil([&] { return transport->unanswered() == 0; }));
  {
    std::lock_guard lock(mu);
    // A real delay of 1.5 s on the server's thread, while the limit for the facts runs on the fake
    // clock.
    factsWait = std::chrono::milliseconds(1500);
    // Differs from the default false, so a message sent without waiting for this answer can be
    // told apart.
    facts = {{"in_app_checkout", true}, {"checkout_country", "RU"}};
  }
  oskel().checkoutContext.reset();
  propose("I want to order a VPN");
  // Checked first, because back() on an empty list is undefined.
  ASSERT_FALSE(messagesPosted().empty());
  EXPECT_EQ(messagesPosted().back()["in_app_checkout"], true)
      << "the slow answer came within the facts' limit on the fake clock";
}

TEST_F(OskelConfirmActionsTest, AConfirmedServiceChangeRefreshesTheServices) {
  const OskelAction move = propose("move my VPN");
  // The rest depends on the fake backend answering this text with a change of service, so that is
  // made sure of first.
  ASSERT_EQ(move.kind, "service_change_location");
  const int64_t refreshes = ActiveServicesCacheService::refreshRequests().value();
  state()._action(move);
  // The refresh may follow the confirm with a delay, so all three conditions are awaited together.
  // The baseline keeps earlier refreshes out of the count.
  ASSERT_TRUE(settleUntil([&] {
    return confirms() == 1 && !oskel().busy &&
           ActiveServicesCacheService::refreshRequests().value() == refreshes + 1;
  }));
  // The local copy still holds the state in which the card was proposed; actionView() gives the
  // current one.
  EXPECT_EQ(oskel().actionView(move).status, "completed");
}

}  // namespace
}  // namespace quelvo::testing
