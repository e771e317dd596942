// The fixer's calls at FakeBackend: a start that names the running attempt, the refusal codes, the
// token refresh, an account switch, the feedback's two tries and the ids in the path.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "foundation/scheduler.h"
#include "services/my_api/autofix_api.h"
#include "services/my_api/my_api.h"

namespace quelvo {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;

class AutofixCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    backend = fakes::FakeBackend::started();
    // The address is asked for on each call through the fixture, so it follows whatever backend
    // holds at that moment.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::hooks().endpoint.matchingBase =
        [this](const std::string& url) -> std::optional<std::string> {
      const std::string base = backend->apiBase();
      // rfind with position 0 is a prefix test: a URL belongs to the fake only if it begins with
      // its base. Other URLs get no base.
      if (url.rfind(base, 0) == 0) return base;
      return std::nullopt;
    };
    // The hook counts calls and reports success through refreshWorks, but sets no new token. The
    // repeated request in the 401 test therefore succeeds because the fake answers its second poll
    // with 200.
    MyAPI::hooks().session.refreshToken = [this](std::function<bool()>) {
      ++refreshes;
      return readyTask(RefreshOutcome{refreshWorks, std::nullopt, TokenRefreshOutcome::failed});
    };
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "alice", .sid = "s1"}));
    // A changed token alone is not the whole account change; the revision is raised with it, here
    // and in the switch to bob below.
    MyAPI::_raiseAccountRevision();
  }
  void TearDown() override {
    // The hooks set in SetUp dereference backend, so no request may be started between these two
    // lines.
    backend.reset();
    MyAPI::resetForTest();
  }
  // Network answers arrive through the main loop while timers wait on the fake clock, so the
  // condition drives both on each turn. EXPECT is used because ASSERT returns without a value,
  // which does not compile in a function returning T. For a Task of void the result is not read.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    if constexpr (!std::is_void_v<T>) return T(task.get());
  }
  // The scope is captured at the moment of the call, so it belongs to the account that is signed
  // in then.
  DataOrFailure<AutofixStarted> start(const std::string& id = "12") {
    return await(AutofixApi::startAutofix(id, MyAPI::captureAccountRequestScope(), "att-1",
                                          nlohmann::ordered_json{{"platform", "linux"}}));
  }

  // Declared before backend and so destroyed after it.
  ScopedFakeScheduler clock;
  std::unique_ptr<fakes::FakeBackend> backend;
  int refreshes = 0;
  bool refreshWorks = true;
};

// A 409 normally means failure. With the code autofix_running and a fix_id in data it counts as a
// successful start, and the caller goes on with attempt f7.
TEST_F(AutofixCallsTest, AStartAnsweredWithTheRunningAttemptContinuesIt) {
  backend->on("POST", "/services/12/autofix",
              FakeResponse::json(409, {{"status", "error"},
                                       {"code", "autofix_running"},
                                       {"data", {{"fix_id", "f7"}, {"status", "running"}}}}));
  const auto started = start();
  ASSERT_TRUE(started.isSuccess()) << started.code().value_or("");
  EXPECT_EQ(started.value()->fixId, "f7");
  const auto sent = backend->requests("POST", "/services/12/autofix");
  // One request only: the 409 is taken as the answer and is not retried.
  ASSERT_EQ(sent.size(), 1u);
  // Both sides are compared as parsed JSON, so the order of the keys in the body does not matter.
  EXPECT_EQ(nlohmann::json::parse(sent[0].body),
            (nlohmann::json{
                {"source", "app"}, {"device", {{"platform", "linux"}}}, {"attempt_id", "att-1"}}));
}

TEST_F(AutofixCallsTest, RefusalCodes) {
  struct Case {
    FakeResponse reply;
    std::string code;
    std::optional<int64_t> wait;
  };
  // Where the code comes from differs by row. A bare 429 or 404 gets one from its status, the 400
  // carries it inside data, and the 422 has it at the top level. The wait arrives as the string
  // "30" and must come out as the number 30.
  const std::vector<Case> cases = {
      {FakeResponse::json(429, {{"status", "error"}}), "autofix_too_often", std::nullopt},
      {FakeResponse::json(400,
                          {{"status", "error"},
                           {"data", {{"code", "autofix_too_often"}, {"retry_after_sec", "30"}}}}),
       "autofix_too_often", 30},
      {FakeResponse::json(404, {{"status", "error"}}), "autofix_unavailable", std::nullopt},
      {FakeResponse::json(422, {{"status", "error"}, {"code", "node_busy"}}), "node_busy",
       std::nullopt},
  };
  for (const auto& c : cases) {
    // The route is registered anew for each case, and the latest reply replaces the one before.
    backend->on("POST", "/services/12/autofix", c.reply);
    const auto started = start();
    EXPECT_FALSE(started.isSuccess());
    EXPECT_EQ(started.code(), c.code);
    // detailsAs gives a null pointer when there is no wait, which is turned into an empty optional
    // so that both situations fit one comparison.
    const auto* wait = started.detailsAs<int64_t>();
    EXPECT_EQ(wait ? std::optional<int64_t>(*wait) : std::nullopt, c.wait) << c.code;
  }
}

TEST_F(AutofixCallsTest, A401RefreshesOnceAndAnAccountSwitchIsAccountChanged) {
  int polls = 0;
  backend->on("GET", "/services/12/autofix/f1", [&polls](const FakeRequest&) {
    // Only the first poll is refused. Two polls and one refresh together show that the request was
    // repeated exactly once.
    return ++polls == 1 ? FakeResponse::json(401, {{"status", "error"}})
                        : FakeResponse::json(200, {{"fix_id", "f1"}, {"status", "running"}});
  });
  const auto state = await(AutofixApi::getAutofix("12", "f1", MyAPI::captureAccountRequestScope()));
  ASSERT_TRUE(state.isSuccess());
  EXPECT_EQ(state.value()->status, AutofixStatus::running);
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(refreshes, 1);

  auto slow = FakeResponse::json(200, {{"next", "reconnect"}});
  // The delay keeps the answer on its way long enough for the account to change while the request
  // is open.
  slow.delay = std::chrono::milliseconds(200);
  backend->on("POST", "/services/12/autofix/f1/apply", slow);
  const Task<DataOrFailure<AutofixApplyResult>> applying =
      AutofixApi::applyAutofix("12", "f1", 2, MyAPI::captureAccountRequestScope(), "a");
  // The switch must wait until the fake has received the request. Changed earlier, the account
  // could stop the call before it was sent, which is another case.
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return !backend->requests("POST", "/services/12/autofix/f1/apply").empty();
  }));
  MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "bob", .sid = "s2"}));
  MyAPI::_raiseAccountRevision();
  const auto applied = await(applying);
  // The server did answer 200, but for alice's scope, so the result is discarded and reported as
  // account_changed.
  EXPECT_FALSE(applied.isSuccess());
  ASSERT_TRUE(applied.message());
  EXPECT_EQ(applied.message()->key, "account_changed");
}

TEST_F(AutofixCallsTest, FeedbackTriesTwiceAndIdsAreOneSegment) {
  backend->on("POST", "/services/12/autofix/f1/feedback",
              FakeResponse::json(500, {{"status", "error"}}));
  // The 500 is returned to both tries, and the call still finishes, so lost feedback does not hold
  // up its caller.
  await(AutofixApi::autofixFeedback("12", "f1", MyAPI::captureAccountRequestScope(), "a", "alive"));
  EXPECT_EQ(backend->requests("POST", "/services/12/autofix/f1/feedback").size(), 2u);

  // The fallback answers any route not registered above, so a wrongly built path would still be
  // recorded and counted.
  backend->setFallback([](const FakeRequest&) { return FakeResponse::json(200, {}); });
  await(AutofixApi::getAutofix("a/b", "f1", MyAPI::captureAccountRequestScope()));
  // Escaping cannot help "." and "..": URL handling may fold such segments away and reach another
  // resource. These ids must be refused before anything is sent.
  await(AutofixApi::getAutofix(".", "f1", MyAPI::captureAccountRequestScope()));
  await(AutofixApi::getAutofix("12", "..", MyAPI::captureAccountRequestScope()));
  const auto all = backend->requests();
  ASSERT_FALSE(all.empty());
  // The raw path still has its escapes, so "a/b" is seen as the single segment a%2Fb. Being the
  // last request recorded, it also shows that the two dot ids after it sent nothing.
  EXPECT_EQ(all.back().rawPath.substr(all.back().rawPath.find("/services/")),
            "/services/a%2Fb/autofix/f1");
  EXPECT_EQ(all.size(), 3u) << "two feedback tries and one poll; the dot ids send nothing";
}

}  // namespace
}  // namespace quelvo
