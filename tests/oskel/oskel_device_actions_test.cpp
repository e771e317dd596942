// Actions run on the device: the status poll on the fake clock, and the controller's local run
// (processing, then completed or failed with its key, the outcome posted; an error code outside
// the allowed letters left out; a run that lost the action changes nothing).
#include "features/oskel/oskel_device_actions.h"

#include "foundation/scheduler.h"
#include "oskel/oskel_workspace_fixture.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;

class OskelDeviceActionsTest : public OskelWorkspaceTest {
 protected:
  void SetUp() override {
    OskelWorkspaceTest::SetUp();
    backend->on("POST", "/assistant/actions/{id}/result", [this](const fakes::FakeRequest& r) {
      std::lock_guard lock(mu);
      const std::string id = r.pathParam("id").value_or("");
      tried.push_back(id);
      if (const auto refused = refusals.find(id); refused != refusals.end())
        return FakeResponse::json(refused->second, {{"status", "error"}, {"message", "no"}});
      posted.push_back(r.json());
      return FakeResponse::success({{"schema", 1}});
    });
  }
  // Moves the fake clock in small steps until the task ends.
  template <class T>
  T finish(const Task<T>& task) {
    for (int i = 0; i < 400 && !task.done(); ++i) {
      until([&] { return task.done(); }, std::chrono::milliseconds(5));
      if (!task.done()) clock.advance(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(task.done());
    return task.get();
  }
  OskelAction disconnect(std::string id) {
    OskelAction a;
    a.id = std::move(id);
    a.kind = "app_vpn_disconnect";
    a.status = "pending";
    a.expiresAt = scheduler().wallNow() + std::chrono::hours(1);
    return a;
  }
  std::vector<nlohmann::json> outcomes() {
    std::lock_guard lock(mu);
    return posted;
  }
  OskelAction opened(std::string id) {
    OskelAction a = disconnect(std::move(id));
    a.kind = "app_open_screen";
    return a;
  }
  std::vector<std::string> triedIds() {
    std::lock_guard lock(mu);
    return tried;
  }
  std::mutex mu;
  std::vector<nlohmann::json> posted;
  std::vector<std::string> tried;
  std::map<std::string, int> refusals;  // action id -> the status its result post gets
};

// A refusal for good drops the outcome and the flush goes on; any other failure keeps it, and
// the flush stops until the next outcome is queued.
TEST_F(OskelDeviceActionsTest, RefusedOutcomesAreDroppedOrKeptByTheirStatus) {
  OskelController& c = oskel();
  {
    std::lock_guard lock(mu);
    refusals = {{"gone", 404}, {"later", 500}};
  }
  c.completeLocal(opened("gone"));
  c.completeLocal(opened("next"));
  ASSERT_TRUE(until([&] { return !c.hasPendingLocalResult("next"); }));
  EXPECT_FALSE(c.hasPendingLocalResult("gone"));
  EXPECT_EQ(triedIds(), (std::vector<std::string>{"gone", "next"}));

  c.completeLocal(opened("later"));
  c.completeLocal(opened("after"));
  const Task<void> running = c.flushLocalResults();  // the flush the first of them started
  ASSERT_TRUE(until([&] { return running.done(); }));
  EXPECT_EQ(triedIds().size(), 3u);
  EXPECT_TRUE(c.hasPendingLocalResult("later"));
  EXPECT_TRUE(c.hasPendingLocalResult("after")) << "the flush stopped at the kept outcome";
  {
    std::lock_guard lock(mu);
    refusals.clear();
  }
  c.completeLocal(opened("last"));
  ASSERT_TRUE(until([&] { return !c.hasPendingLocalResult("last"); }));
  EXPECT_EQ(triedIds(),
            (std::vector<std::string>{"gone", "next", "later", "later", "after", "last"}));
}

TEST_F(OskelDeviceActionsTest, TheStatusPollEndsAtTheWantedStatusOrAtItsLimits) {
  auto reads = std::make_shared<int>(0);
  const auto after = [reads](int n, TunnelStatus then) {
    return [reads, n, then](std::function<bool()>) {
      ++*reads;
      return readyTask(*reads >= n ? then : TunnelStatus::connecting);
    };
  };
  const auto yes = [] { return true; };
  EXPECT_TRUE(finish(confirmOskelDeviceState(TunnelStatus::disconnected, yes,
                                             after(3, TunnelStatus::disconnected))));
  EXPECT_EQ(*reads, 3);

  *reads = 0;
  EXPECT_FALSE(finish(confirmOskelDeviceState(TunnelStatus::disconnected, yes,
                                              after(100, TunnelStatus::disconnected), 5)));
  EXPECT_EQ(*reads, 5) << "at most maxChecks reads";

  // A read that never answers ends the poll once its 3 s are up.
  auto silent = std::make_shared<std::vector<Completer<TunnelStatus>>>();
  const MonoTime start = scheduler().now();
  EXPECT_FALSE(finish(
      confirmOskelDeviceState(TunnelStatus::disconnected, yes, [silent](std::function<bool()>) {
        silent->emplace_back();
        return silent->back().future();
      })));
  EXPECT_GE(scheduler().now() - start, std::chrono::seconds(3));
  EXPECT_LT(scheduler().now() - start, std::chrono::seconds(4));

  // The whole poll stops at its time-out even while every read answers.
  *reads = 0;
  EXPECT_FALSE(finish(confirmOskelDeviceState(TunnelStatus::disconnected, yes,
                                              after(1000, TunnelStatus::disconnected), 1000,
                                              Duration(2000))));
  EXPECT_LE(*reads, 9);
  EXPECT_FALSE(finish(confirmOskelDeviceState(
      TunnelStatus::disconnected, [] { return false; }, after(1, TunnelStatus::disconnected))));
}

TEST_F(OskelDeviceActionsTest, ALocalRunIsRecordedAndReportedByItsOutcome) {
  OskelController& c = oskel();
  const auto always = [] { return true; };
  // Success: processing while it runs, then completed and reported.
  auto gate = std::make_shared<Completer<bool>>();
  auto running = c.actLocal(
      disconnect("d-1"), [gate](std::function<bool()>) { return gate->future(); }, always);
  EXPECT_EQ(c.localActions.at("d-1").status, "processing");
  EXPECT_TRUE(c.busy);
  gate->complete(true);
  EXPECT_TRUE(finish(running));
  EXPECT_EQ(c.localActions.at("d-1").status, "completed");
  EXPECT_FALSE(c.busy);
  ASSERT_TRUE(until([&] { return outcomes().size() == 1; }));
  EXPECT_EQ(outcomes()[0], (nlohmann::json{{"status", "completed"}}));

  // A caller's key that is not a valid code is shown but not sent; an error always reads the
  // default key, which is sent.
  struct Case {
    std::function<Task<bool>(std::function<bool()>)> run;
    std::string key;
    nlohmann::json outcome;
  };
  const std::vector<Case> cases = {
      {[](std::function<bool()>) { return readyTask(false); },
       "oskel-switch-failed",
       {{"status", "failed"}}},
      {[](std::function<bool()>) -> Task<bool> { throw std::runtime_error("engine gone"); },
       "oskel_vpn_action_failed",
       {{"status", "failed"}, {"error_code", "oskel_vpn_action_failed"}}}};
  size_t n = 1;
  for (const Case& k : cases) {
    const std::string id = "d-" + std::to_string(++n);
    EXPECT_FALSE(finish(c.actLocal(disconnect(id), k.run, always, [] {
      return std::optional<std::string>("oskel-switch-failed");
    })));
    EXPECT_EQ(c.localActions.at(id).status, "failed");
    EXPECT_EQ(c.errorKey, k.key);
    ASSERT_TRUE(until([&] { return outcomes().size() == n; }));
    EXPECT_EQ(outcomes().back(), k.outcome);
  }
  // A failed action may run again while unexpired; an expired one may not.
  OskelAction expired = disconnect("d-9");
  expired.status = "failed";
  expired.expiresAt = scheduler().wallNow() - std::chrono::seconds(1);
  EXPECT_FALSE(finish(c.actLocal(
      expired, [](std::function<bool()>) { return readyTask(true); }, always)));
  EXPECT_FALSE(c.localActions.contains("d-9"));
}

TEST_F(OskelDeviceActionsTest, ARunThatLostTheActionOrItsOriginChangesNothingMore) {
  OskelController& c = oskel();
  auto gate = std::make_shared<Completer<bool>>();
  auto running = c.actLocal(
      disconnect("d-1"), [gate](std::function<bool()>) { return gate->future(); },
      [] { return true; });
  c.reset();  // the conversation moved on
  gate->complete(false);
  EXPECT_FALSE(finish(running));
  EXPECT_TRUE(c.localActions.empty());
  EXPECT_FALSE(c.errorKey);

  // The origin ends during the run: the card goes back to its earlier view, nothing is reported.
  bool origin = true;
  auto gate2 = std::make_shared<Completer<bool>>();
  auto second = c.actLocal(
      disconnect("d-2"), [gate2](std::function<bool()>) { return gate2->future(); },
      [&origin] { return origin; });
  origin = false;
  gate2->complete(true);
  EXPECT_FALSE(finish(second));
  EXPECT_FALSE(c.localActions.contains("d-2"));
  EXPECT_FALSE(c.busy);
  pump();
  EXPECT_TRUE(outcomes().empty());
}

TEST_F(OskelDeviceActionsTest, AConnectMadeElsewhereSettlesOnlyTheConnectsItAnswers) {
  OskelController& c = oskel();
  const auto connect = [](std::string id, nlohmann::json parameters, std::string status) {
    OskelAction a;
    a.id = std::move(id);
    a.kind = "app_vpn_connect";
    a.status = std::move(status);
    a.parameters = std::move(parameters);
    a.expiresAt = scheduler().wallNow() + std::chrono::hours(1);
    return a;
  };
  OskelMessage reply;
  reply.id = "m-1";
  reply.role = "assistant";
  reply.actions = {connect("any", nlohmann::json::object(), "pending"),
                   connect("other", {{"service_id", "svc-2"}}, "pending"),
                   connect("same", {{"service_id", "svc-1"}}, "failed"),
                   connect("done", nlohmann::json::object(), "completed")};
  c.messages = {reply};
  finish(c.autoConfirmDeviceActions(false, "svc-1", MyAPI::captureAccountRequestScope()));
  EXPECT_TRUE(c.localActions.empty()) << "a tunnel that is not connected settles nothing";

  finish(c.autoConfirmDeviceActions(true, "svc-1", MyAPI::captureAccountRequestScope()));
  EXPECT_EQ(c.actionView(reply.actions[0]).status, "completed");
  EXPECT_EQ(c.actionView(reply.actions[1]).status, "pending");
  EXPECT_EQ(c.actionView(reply.actions[2]).status, "completed");
  EXPECT_FALSE(c.localActions.contains("done"));
  ASSERT_TRUE(until([&] { return outcomes().size() == 2; }));
}

}  // namespace
}  // namespace quelvo::testing
