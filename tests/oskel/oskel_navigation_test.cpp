// A card that opens a screen: the page pushed under the screen's name, home popping back, and the
// outcome posted back to the assistant (dropped on a final refusal, kept on a server error).
#include "features/oskel/oskel_seams.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "oskel/oskel_workspace_fixture.h"
#include "utils/navigator_ready.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;

class OskelNavigationTest : public OskelWorkspaceTest {
 protected:
  void SetUp() override {
    OskelWorkspaceTest::SetUp();
    pages().add<OskelScreenArgs>(kOskelTransactionsRoute, [](const OskelScreenArgs&) {
      return Widget(Text("payments page", {.key = Key("payments-page")}));
    });
    // Outcomes are answered per action: a refusal status when one is set, else recorded.
    backend->on("POST", "/assistant/actions/{id}/result", [this](const fakes::FakeRequest& r) {
      std::lock_guard lock(mu);
      const std::string id = r.pathParam("id").value_or("");
      if (const auto it = refusals.find(id); it != refusals.end())
        return FakeResponse::refusal(it->second, "refused");
      accepted.push_back({{"action_id", id}, {"outcome", r.json()}});
      return FakeResponse::success({{"schema", 1}});
    });
    mount();
    open();
  }
  void say(const std::string& text) {
    const size_t before = oskel().messages.size();
    state()._composer.setText(text);
    spawn(state()._send(), "send");
    ASSERT_TRUE(
        settleUntil([&] { return !oskel().busy && oskel().messages.size() == before + 2; }));
  }
  // The id of the one action the fake assistant proposes for `text`.
  std::string propose(const std::string& text) {
    say(text);
    return oskel().messages.back().actions.at(0).id;
  }
  std::vector<nlohmann::json> results() {
    std::lock_guard lock(mu);
    return accepted;
  }
  void refuse(const std::string& id, int status) {
    std::lock_guard lock(mu);
    if (status)
      refusals[id] = status;
    else
      refusals.erase(id);
  }
  std::string topRoute() {
    NavigatorState* navigator = navigatorOfKey(oskelNavigatorKey());
    return navigator && navigator->current() ? navigator->current()->name() : std::string();
  }

  std::mutex mu;
  std::map<std::string, int> refusals;
  std::vector<nlohmann::json> accepted;
};

TEST_F(OskelNavigationTest, AScreenCardPushesItsPageUnderTheScreensRouteAndReportsIt) {
  const std::string id = propose("show my transactions");
  tap("oskel-action-" + id);
  ASSERT_TRUE(settleUntil([&] { return shows("payments-page") && results().size() == 1; }));
  EXPECT_EQ(topRoute(), kOskelTransactionsRoute);
  EXPECT_EQ(results()[0]["outcome"], (nlohmann::json{{"status", "completed"}}));
  EXPECT_EQ(oskel().actionView(oskel().messages.back().actions[0]).status, "completed");

  // A screen this program does not open leaves the action as it was.
  EXPECT_FALSE(oskel().isOpen) << "a narrow window shows the page";
  open();
  const std::string support = propose("I need support");
  state()._action(oskel().messages.back().actions.at(0));
  pump();
  EXPECT_EQ(oskel().errorKey, std::optional<std::string>("oskel_unavailable"));
  EXPECT_TRUE(shows("oskel-action-" + support));
  EXPECT_EQ(results().size(), 1u);
}

TEST_F(OskelNavigationTest, AFinalRefusalDropsTheOutcomeAndAServerErrorKeepsItForTheNextSend) {
  const std::string first = propose("show my transactions");
  const std::string second = propose("show my transactions again");
  const OskelAction a = oskel().messages[1].actions[0];
  const OskelAction b = oskel().messages[3].actions[0];

  refuse(first, 404);
  oskel().completeLocal(a);
  oskel().completeLocal(b);
  ASSERT_TRUE(
      settleUntil([&] { return results().size() == 1 && !oskel().hasPendingLocalResult(first); }));
  EXPECT_EQ(results()[0]["action_id"], second) << "the next one went out after the 404";

  // A 500 keeps the outcome; the next send posts it again before its message.
  const std::string third = propose("transactions once more");
  refuse(third, 500);
  oskel().completeLocal(oskel().messages.back().actions[0]);
  ASSERT_TRUE(settleUntil([&] {
    return backend->requests("POST", "/assistant/actions/" + third + "/result").size() == 1;
  }));
  pump();
  EXPECT_TRUE(oskel().hasPendingLocalResult(third));
  refuse(third, 0);
  say("hello");
  EXPECT_FALSE(oskel().hasPendingLocalResult(third));
  EXPECT_EQ(results().size(), 2u);
}

TEST_F(OskelNavigationTest, AnActionTheUserConfirmedReportsNothing) {
  OskelAction confirmed;
  confirmed.id = "c-1";
  confirmed.kind = "app_open_screen";
  confirmed.status = "pending";
  confirmed.requiresConfirmation = true;
  confirmed.expiresAt = scheduler().wallNow() + std::chrono::hours(1);
  oskel().completeLocal(confirmed);
  pump();
  EXPECT_FALSE(oskel().hasPendingLocalResult("c-1"));
  EXPECT_TRUE(backend->requests("POST", "/assistant/actions/c-1/result").empty());
  EXPECT_EQ(oskel().localActions.at("c-1").status, "completed");
}

}  // namespace
}  // namespace quelvo::testing
