/*
 * Runs real requests through MyAPI against a fake backend and checks which diagnostics events they
 * leave behind. A request opens a span; when it ends, the span is written alone, rolled up with
 * others of its operation, or folded into a failure series, depending on background marking,
 * duration and outcome. The tests read the result from the anonymous preference outbox, which fits
 * because none of them signs in. Time comes from the fixture's clock and moves when a test
 * advances it, so durations and windows are exact, while network replies still arrive in real
 * time.
 */
#include <gio/gio.h>

#include "fakes/refusing_base.h"
#include "services/my_api/data_or_failure.h"
#include "telemetry_fixture.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using Json = nlohmann::ordered_json;

using fakes::refusingBase;

// Diagnostics events land in the preference outboxes (journal off), where the test reads them.
class DiagnosticsTest : public TelemetryTest {
 protected:
  // The base fixture goes first, since backend is used below. The two /vpn paths answer HTTP 200
  // with an error in the body, so they fail without a failing status, and /slow never answers.
  void SetUp() override {
    TelemetryTest::SetUp();
    MyAPI::hooks().endpoint.originClass = [](const std::string&) { return std::string("primary"); };
    // No base for "/events": the direct delivery keeps every event in its outbox for the test.
    MyAPI::hooks().endpoint.currentBase = [] { return std::string(); };
    backend->on("GET", "/services/123/restart", FakeResponse::success({{"ok", true}}));
    backend->on("GET", "/account/info", FakeResponse::success({}));
    backend->on("GET", "/vpn/ip",
                FakeResponse::json(200, {{"status", "error"}, {"code", "change_ip_too_soon"}}));
    backend->on("GET", "/vpn/bad",
                FakeResponse::json(200, {{"status", "error"}, {"code", "bad/code"}}));
    backend->on("GET", "/slow", FakeResponse::hang());
  }

  // Sends a GET and waits for its outcome (the error, when it failed, is swallowed).
  void get(const std::string& path, bool background = false, const std::string& url = {}) {
    // The background marker covers just the start of the request and is dropped before the wait,
    // so the span has to pick it up when the request is made.
    std::optional<ContextScope> scope;
    if (background) scope.emplace(ClientDiagnostics::backgroundScope());
    auto t = MyAPI::_client().get(url.empty() ? base + path : url + path, MyAPI::_options());
    scope.reset();
    // A failed ASSERT in a helper leaves the helper, not the test that called it.
    ASSERT_TRUE(until([&] { return t.done(); }));
    try {
      t.get();
    } catch (...) {
    }
  }
  std::vector<Json> recorded() {
    // An empty job queued behind the pending writes: once it has finished, the events recorded
    // before it are in the outbox and can be read.
    auto idle = TrialOfferAnalytics::_queueWriter([]() -> Task<void> { co_return; });
    await(idle);
    std::vector<Json> out;
    // value_or returns a vector by value, so the loop owns the list while it runs. Without Prefs,
    // or without a stored list, the result is simply empty.
    for (const auto& text : Prefs::current() ? Prefs::current()
                                                   ->getStringList("analytics_anonymous_outbox")
                                                   .value_or(std::vector<std::string>{})
                                             : std::vector<std::string>{}) {
      out.push_back(Json::parse(text));
    }
    return out;
  }
  std::vector<Json> named(const std::string& name) {
    std::vector<Json> out;
    for (auto& e : recorded()) {
      if (e["name"] == name) out.push_back(e);
    }
    return out;
  }

  // As a member the switch is already set when SetUp runs and holds until after TearDown.
  TestModeSwitch::Force noJournal{TelemetrySwitches::journal, false};
};

TEST_F(DiagnosticsTest, AForegroundRequestIsReportedWithItsSpan) {
  get("/services/123/restart");
  auto events = named("api_request_finished");
  ASSERT_EQ(events.size(), 1u);
  const Json& p = events[0]["props"];
  // The id 123 becomes :param, so requests for different services share one operation name.
  EXPECT_EQ(p["operation"], "/api/services/:param/restart");
  EXPECT_EQ(p["method"], "GET");
  EXPECT_EQ(p["ok"], true);
  EXPECT_EQ(p["http_status"], 200);
  EXPECT_EQ(p["api_origin"], "primary");
  EXPECT_EQ(p["api_failover"], "none");
  // No lifecycle change was reported in this test, so it cannot be said whether the app was in the
  // background; after "hidden" the value is "observed".
  EXPECT_EQ(p["background_span"], "unknown");
  EXPECT_EQ(p["session_id"], ClientDiagnostics::sessionId());
  // The id in the event equals the header the backend received, which lets the two sides be
  // matched.
  EXPECT_EQ(p["request_id"],
            backend->requests("/services/123/restart")[0].header("X-Client-Request-ID"));
  EXPECT_EQ(ClientDiagnostics::openSpanCount(), 0u);
}

TEST_F(DiagnosticsTest, FastBackgroundRequestsAreRolledUpPerOperation) {
  // The clock stands still during these requests, hence the median of 0 ms below. Nothing is
  // written yet: the three are held in the window of their operation.
  for (int i = 0; i < 3; ++i) get("/account/info", true);
  EXPECT_TRUE(named("api_request_finished").empty());
  clock.advance(std::chrono::minutes(10));
  get("/services/123/restart", true);  // its start flushes the window; it opens the next one
  auto events = named("api_request_finished");
  // One event, not two: the request that caused the flush is itself a fast background one and now
  // waits in the new window.
  ASSERT_EQ(events.size(), 1u);
  const Json& p = events[0]["props"];
  EXPECT_EQ(p["operation"], "/api/account/:param");
  EXPECT_EQ(p["aggregated"], true);
  EXPECT_EQ(p["occurrence_count"], 3);
  EXPECT_EQ(p["elapsed_p50_ms"], 0);
  EXPECT_EQ(p["window_ms"], 600000);
  EXPECT_TRUE(p["first_seen_at"].is_string());
}

// A temporary coroutine lambda: its captures must outlive the call, and the marker must hold
// after the first wait.
TEST_F(DiagnosticsTest, BackgroundAndAttemptKeepTheirCallableAndMarkerAcrossWaits) {
  auto background =
      ClientDiagnostics::background([label = std::string(64, 'b')]() -> Task<std::string> {
        co_await sleep(std::chrono::seconds(1));
        co_return label + (ClientDiagnostics::inBackgroundWork() ? "+bg" : "");
      });
  auto attempt = ClientDiagnostics::attempt(
      [label = std::string(64, 'a')]() -> Task<std::string> {
        co_await sleep(std::chrono::seconds(1));
        co_return label + ClientDiagnostics::attemptId().value_or("");
      },
      "att-1");
  // Both tasks are still pending, as the clock has not moved. The markers belong to the work
  // inside them and must not show in the code that started them.
  EXPECT_FALSE(ClientDiagnostics::inBackgroundWork());
  EXPECT_FALSE(ClientDiagnostics::attemptId());
  clock.advance(std::chrono::seconds(1));
  await(background);
  await(attempt);
  EXPECT_EQ(background.get(), std::string(64, 'b') + "+bg");
  EXPECT_EQ(attempt.get(), std::string(64, 'a') + "att-1");
}

TEST_F(DiagnosticsTest, SlowBackgroundRequestsAndBodyErrorsAreReportedAlone) {
  // The reply is held back 200 ms of real time so that the clock can be advanced while the request
  // is still open; the span then measures exactly 3,500 ms.
  backend->on("GET", "/account/info",
              FakeResponse::success({}).after(std::chrono::milliseconds(200)));
  std::optional<ContextScope> scope(ClientDiagnostics::backgroundScope());
  auto slow = MyAPI::_client().get(base + "/account/info", MyAPI::_options());
  scope.reset();
  clock.advance(std::chrono::milliseconds(3500));
  ASSERT_TRUE(until([&] { return slow.done(); }));
  get("/vpn/ip", true);
  get("/vpn/bad", true);
  auto finished = named("api_request_finished");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0]["props"]["elapsed_ms"], 3500);
  EXPECT_EQ(finished[0]["props"]["background_span"], "unknown");
  auto failed = named("api_request_failed");
  // Failures told by the body are reported one by one even in the background, and do not count as
  // finished requests.
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_EQ(failed[0]["props"]["error_code"], "change_ip_too_soon");
  EXPECT_EQ(failed[0]["props"]["ok"], false);
  // "bad/code" is not passed on as an error code: the event is still written, but without the
  // field.
  EXPECT_FALSE(failed[1]["props"].contains("error_code"));
}

TEST_F(DiagnosticsTest, BackgroundTransportFailuresFoldIntoASeries) {
  const std::string down = refusingBase();
  // The first failure is written at once and the next two are only counted, so the series event
  // later says 2, not 3.
  for (int i = 0; i < 3; ++i) get("/account/info", true, down);
  auto alone = named("api_request_failed");
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0]["props"]["reason"], "connectionError");
  EXPECT_TRUE(alone[0]["props"]["error_code"].is_string());
  get("/services/123/restart");  // any answer with a status ends the series
  auto failed = named("api_request_failed");
  ASSERT_EQ(failed.size(), 2u);
  const Json& p = failed[1]["props"];
  EXPECT_EQ(p["source"], "network_series");
  EXPECT_EQ(p["aggregated"], true);
  EXPECT_EQ(p["occurrence_count"], 2);
  EXPECT_EQ(p["operation"], "/api/account/:param");
  // The series keeps the error code of the failures it stands for, so it can be tied to the one
  // reported alone.
  EXPECT_EQ(p["error_code"], alone[0]["props"]["error_code"]);
}

TEST_F(DiagnosticsTest, AHangingRequestIsReportedInFlightOnceAndHidingEndsSpans) {
  auto hung = MyAPI::_client().get(base + "/slow", MyAPI::_options());
  // The main context has to be turned by hand while waiting, or the request would not get out to
  // the backend. FALSE keeps an iteration from blocking, so the five-second limit can take effect.
  ASSERT_TRUE(backend->waitForRequests("/slow", 1, std::chrono::seconds(5),
                                       [&] { g_main_context_iteration(nullptr, FALSE); }));
  // After ten seconds the open span is noticed when other requests run. Two of them follow, to
  // show that it is reported once and not again by the second.
  clock.advance(std::chrono::seconds(10));
  get("/services/123/restart");
  get("/services/123/restart");
  auto started = named("api_request_started");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0]["props"]["state"], "in_flight");
  EXPECT_EQ(started[0]["props"]["elapsed_ms"], 10000);
  EXPECT_EQ(started[0]["props"]["operation"], "/api/:param");

  auto second = MyAPI::_client().get(base + "/slow", MyAPI::_options());
  ASSERT_TRUE(backend->waitForRequests("/slow", 2, std::chrono::seconds(5),
                                       [&] { g_main_context_iteration(nullptr, FALSE); }));
  // Hiding adds an event for the second request only, as the first was already reported: two in
  // total.
  ClientDiagnostics::lifecycleChanged("hidden");
  EXPECT_EQ(named("api_request_started").size(), 2u);  // the hand-over reports every open span
  backend.reset();                                     // the hanging requests fail now
  ASSERT_TRUE(until([&] { return second.done() && hung.done(); }));
  for (auto* t : {&hung, &second}) EXPECT_ANY_THROW(t->get());
  for (const auto& e : named("api_request_failed"))
    EXPECT_EQ(e["props"]["background_span"], "observed");
}

TEST_F(DiagnosticsTest, AttemptsCarryTheirIdOnlyInside) {
  {
    // The scope stays open until the request is done. The id goes out as a header and into the
    // event; the request made after the block must carry neither.
    auto scope = ClientDiagnostics::attemptScope("attempt-1");
    auto t = MyAPI::_client().get(base + "/account/info", MyAPI::_options());
    ASSERT_TRUE(until([&] { return t.done(); }));
  }
  get("/account/info");
  auto sent = backend->requests("/account/info");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header("X-Client-Attempt-ID"), "attempt-1");
  EXPECT_FALSE(sent[1].header("X-Client-Attempt-ID").has_value());
  auto events = named("api_request_finished");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["props"]["attempt_id"], "attempt-1");
  EXPECT_FALSE(events[1]["props"].contains("attempt_id"));
}

TEST_F(DiagnosticsTest, HandledFailuresCarryTheSpanAndNoSecrets) {
  backend->on(
      "GET", "/account/info",
      FakeResponse::refusal(403, "user bob@example.com token=abcdef1234567890abcdef1234567890"));
  auto t = MyAPI::_client().get(base + "/account/info", MyAPI::_options());
  ASSERT_TRUE(until([&] { return t.done(); }));
  std::exception_ptr error;
  try {
    t.get();
  } catch (...) {
    error = std::current_exception();
  }
  ASSERT_TRUE(error);
  std::vector<Json> observed;
  // The observer writes into a local vector through a reference, so it has to be removed before
  // the test returns; a later event would otherwise reach a dead object.
  ClientDiagnostics::observers().observeEvent = [&](std::string_view name, const Json& props) {
    if (name == "app_error") observed.push_back(props);
  };
  // Building the failure is what records the app_error event, so the returned object is not
  // needed. The cause taken from the exception supplies the operation and the status 403.
  DataOrFailure<>::failure(UserText::of("Failed for bob@example.com with Bearer abc.def.ghi at "
                                        "https://x.test/a?k=1 from 10.1.2.3"),
                           failureCauseOf(error), "forbidden");
  auto errors = named("app_error");
  ASSERT_EQ(errors.size(), 1u);
  const Json& p = errors[0]["props"];
  EXPECT_EQ(p["operation"], "/api/account/:param");
  EXPECT_EQ(p["http_status"], 403);
  // The checkout bridge is shown the event as normalised for the queue.
  ClientDiagnostics::observers().observeEvent = nullptr;
  ASSERT_EQ(observed.size(), 1u);
  EXPECT_EQ(observed[0]["code"], "unknown");
  EXPECT_EQ(observed[0]["where"], "data_or_failure");
  EXPECT_EQ(p["code"], "unknown");
  // The whole outbox is searched, not just the app_error, because the event of the refused request
  // could carry the server's text as well.
  const std::string all = Json(recorded()).dump();
  EXPECT_EQ(all.find("bob@example.com"), std::string::npos);
  EXPECT_EQ(all.find("abc.def.ghi"), std::string::npos);
  EXPECT_EQ(all.find("10.1.2.3"), std::string::npos);
  EXPECT_EQ(all.find("x.test"), std::string::npos);
}

TEST_F(DiagnosticsTest, InteractionsBeyondTheRateAreCountedAndHandedOverWithTheScreen) {
  ClientDiagnostics::setScreen("home");
  for (int i = 0; i < 21; ++i)
    ClientDiagnostics::recordInteraction({{"kind", "tap"}, {"action", "connect"}});
  // Also beyond the rate, but without an action: it is counted apart from "connect" and later
  // handed over as "unknown".
  ClientDiagnostics::recordInteraction({{"kind", "tap"}});
  EXPECT_EQ(named("ui_interaction").size(), 20u);
  ClientDiagnostics::setScreen("home");  // the same screen: nothing handed over
  EXPECT_EQ(named("ui_interaction").size(), 20u);
  ClientDiagnostics::setScreen("settings");
  auto events = named("ui_interaction");
  // 20 single events plus two counted groups. They carry "home", the screen the taps happened on,
  // although "settings" is already being set.
  ASSERT_EQ(events.size(), 22u);
  EXPECT_EQ(events[20]["props"]["screen"], "home");
  EXPECT_EQ(events[20]["props"]["action"], "connect");
  EXPECT_EQ(events[20]["props"]["occurrence_count"], 1);
  EXPECT_EQ(events[20]["props"]["aggregated"], true);
  EXPECT_EQ(events[21]["props"]["action"], "unknown");
}

TEST_F(DiagnosticsTest, NothingIsRecordedWhileDiagnosticsAreOff) {
  TestModeSwitch::Force off(TelemetrySwitches::diagnostics, false);
  // A fresh backoff, so that the refusal checked at the end can only come from the failure in this
  // test.
  ApiBackoff::resetInstanceForTest([] { return 0.5; });
  get("/services/123/restart");
  get("/account/info", false, refusingBase());
  EXPECT_TRUE(recorded().empty());
  EXPECT_FALSE(ApiBackoff::instance().allow());  // the backoff still saw the failure
}

TEST(DiagnosticsUnits, OperationNamesAndSafeTexts) {
  // Known words such as "speed-check" and "lease" stay, while other segments become :param, even a
  // plain word like "info". Host and query are dropped, and a bare path works like a full URL.
  struct Case {
    const char* url;
    const char* operation;
  } cases[] = {
      {"https://a.test/api/services/42/restart", "/api/services/:param/restart"},
      {"https://a.test/api/account/info?x=1", "/api/account/:param"},
      {"https://a.test/", "/"},
      {"/api/speed-check/lease/abc", "/api/speed-check/lease/:param"},
  };
  for (const auto& c : cases) EXPECT_EQ(ClientDiagnostics::endpoint(c.url), c.operation) << c.url;
  EXPECT_EQ(ClientDiagnostics::text("see https://x.test/p?q=1 or 192.168.0.1"),
            "see <url> or <ip>");
  EXPECT_EQ(ClientDiagnostics::text("mail bob@example.com"), "mail <email>");
  // The second argument is the longest length allowed; the rest is cut off.
  EXPECT_EQ(ClientDiagnostics::text("abcdef", 3), "abc");
}

}  // namespace
}  // namespace quelvo::testing
