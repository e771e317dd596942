/*
 * Sends requests through the real MyAPI client over loopback sockets to a fake backend with two
 * bases, then checks both what the backend received and how the task ended. Requests take one of
 * two routes, the plain client or the caller path bound to an account scope, and the two report
 * some failures with different exception types. The endpoint and diagnostics hooks must be
 * installed before a request goes out, because failover and the finished list are observed through
 * them. Waiting runs the main loop for the real I/O, while time-outs are provoked by advancing the
 * fake clock.
 */
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <regex>

#include "pipeline_harness.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/state_error.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;

class MyApiPipelineTest : public testing::PipelineTest {
 protected:
  void SetUp() override {
    // The base SetUp must come first: it resets MyAPI and creates the backend whose bases are read
    // on the next line.
    PipelineTest::SetUp();
    endpoint.bases = backend->apiBases();
    endpoint.install();
    MyAPI::hooks().diagnostics.requestFinished =
        [this](const RequestPtr& r, const HttpResponse* resp, const HttpClientError* err) {
          // A response's status wins, then the error's own status; 0 stands for a failure that
          // never got an answer, such as a refused connection.
          finished.push_back({r, resp ? resp->status : (err ? err->status().value_or(0) : 0)});
        };
    MyAPI::_setAccessToken(token);
  }
  std::string url(const std::string& path) { return backend->apiBase(0) + path; }
  // The scope is captured at the moment of the call, so it belongs to the account signed in then.
  // The method comes from `args`: with `args.method = "POST"` this sends a POST.
  Task<HttpResponse> accountGet(const std::string& path, CallerRequestArgs args = {}) {
    return MyAPI::_callerAccountRequest(url(path), MyAPI::captureAccountRequestScope(),
                                        std::move(args));
  }
  // The client leaves its verdict on the request that the error carries, for example
  // "not_replayable" or "no_candidate".
  std::string failover(const HttpClientError& e) {
    return e.request()->extra.text(request_flag::kDiagnosticFailover);
  }

  // {"client_id":"acc-1"} without a signature.
  std::string token = "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJhY2MtMSJ9.x";
  // install() stores lambdas that hold this object's address, so it must stay in place while
  // requests run. Tests may still change its bases and `current` directly, and the next request
  // sees the change.
  testing::ListEndpoint endpoint;
  struct Finished {
    RequestPtr request;
    int status;
  };
  std::vector<Finished> finished;
};

TEST_F(MyApiPipelineTest, IdentityAndRequestIdHeadersArePresentAndPrivateFlagsAreNot) {
  MyAPI::applyClientIdentity({"2.3.4", "Work laptop", "deb"});
  MyAPI::hooks().diagnostics.currentAttemptId = [] { return std::optional<std::string>("att-9"); };
  backend->on("GET", "/account/info", FakeResponse::success());
  backend->on("GET", "/health", FakeResponse::success());

  CallerRequestArgs args;
  args.headers.set("X-Checkout-Reasons", "1");
  await(accountGet("/account/info", args));
  await(MyAPI::_client().get(url("/health"), MyAPI::_options()));

  const auto requests = backend->requests();
  ASSERT_EQ(requests.size(), 2u);
  // The shape of a random (version 4) UUID: the third group starts with 4 and the fourth with 8,
  // 9, a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> ids;
  for (const FakeRequest& r : requests) {
    EXPECT_EQ(r.header("X-Client-Version"), "2.3.4");
    EXPECT_EQ(r.header("X-Client-Platform"), "linux");
    EXPECT_EQ(r.header("X-Device-Name"), "Work laptop");
    EXPECT_EQ(r.header("X-Client-Install"), "deb");
    EXPECT_EQ(r.header("X-Client-Features"), "split_block,store_promo_v1");
    EXPECT_EQ(r.header("X-Client-Attempt-ID"), "att-9");
    // The count catches a header that is sent twice, which comparing a single value could miss.
    EXPECT_EQ(r.headerValues("X-Client-Platform").size(), 1u);
    ASSERT_TRUE(r.header("X-Client-Request-ID"));
    EXPECT_TRUE(std::regex_match(*r.header("X-Client-Request-ID"), uuid));
    ids.insert(*r.header("X-Client-Request-ID"));
  }
  // A set drops duplicates, so two entries mean that each request got an id of its own.
  EXPECT_EQ(ids.size(), 2u);
  // The first await ended before the second request began, so index 0 is the account call and
  // index 1 the plain one. The plain one carries no token although one is set.
  EXPECT_EQ(requests[0].bearer(), token);
  EXPECT_EQ(requests[0].header("X-Checkout-Reasons"), "1");
  EXPECT_FALSE(requests[1].header("Authorization"));
  EXPECT_EQ(backend->privateMarkerLeaks(), "");
}

TEST_F(MyApiPipelineTest, EmptyIdentityValuesAreLeftOut) {
  MyAPI::applyClientIdentity({"2.3.4", "", ""});
  backend->on("GET", "/health", FakeResponse::success());
  await(MyAPI::_client().get(url("/health"), MyAPI::_options()));
  const auto r = backend->requests().at(0);
  EXPECT_FALSE(r.header("X-Device-Name"));
  EXPECT_FALSE(r.header("X-Client-Install"));
  EXPECT_EQ(r.header("X-Client-Version"), "2.3.4");
}

TEST_F(MyApiPipelineTest, TelemetryRequestsCarryNoRequestIds) {
  MyAPI::hooks().diagnostics.currentAttemptId = [] { return std::optional<std::string>("att-9"); };
  backend->on("POST", "/events", FakeResponse::success());
  backend->on("GET", "/health", FakeResponse::success());
  // Two ways to opt out are covered: the /events request goes without ids with plain options,
  // while /health needs this flag.
  Options skipped = MyAPI::_options();
  skipped.extra.setFlag(request_flag::kDiagnosticsSkip);
  await(MyAPI::_client().post(url("/events"), RequestBody::ofJson(json::object()),
                              MyAPI::_options()));
  await(MyAPI::_client().get(url("/health"), skipped));
  for (const FakeRequest& r : backend->requests()) {
    EXPECT_FALSE(r.header("X-Client-Request-ID")) << r.path;
    EXPECT_FALSE(r.header("X-Client-Attempt-ID")) << r.path;
  }
  EXPECT_EQ(backend->requests().size(), 2u);
}

// In these cases 502 and 504 move to the next base, and a 503 does so unless its JSON names a
// non-empty error_code. A 500 is taken as the backend's own answer and is delivered as it is.
TEST_F(MyApiPipelineTest, GatewayFailuresFailOverAndTheBackendsOwnRefusalsDoNot) {
  struct Case {
    const char* name;
    FakeResponse first;
    bool failsOver;
  } cases[] = {
      {"502", FakeResponse::text(502, "Bad gateway"), true},
      {"504", FakeResponse::json(504, json::object()), true},
      {"HTML 503",
       FakeResponse::text(503, "<html><body>Service Unavailable</body></html>", "text/html"), true},
      {"503 with an empty error_code", FakeResponse::json(503, {{"error_code", ""}}), true},
      {"503 without code or reason", FakeResponse::json(503, {{"status", "error"}}), true},
      {"503 naming an error_code", FakeResponse::refusal(503, "maintenance", "maintenance"), false},
      {"500", FakeResponse::refusal(500, "oops"), false},
  };
  for (const auto& c : cases) {
    backend->clearRoutes();
    backend->clearRequests();
    // A case that failed over leaves `current` at 1. Without this reset the next request would go
    // straight to base 1 and never meet the reply under test.
    endpoint.current = 0;
    endpoint.switches = 0;
    backend->on("GET", "/services/active", [&](const FakeRequest& r) {
      // Only base 0 gives the failing reply, so a final 200 proves that the second base answered.
      return r.base == 0 ? c.first : FakeResponse::success({{"services", json::array()}});
    });
    auto task = accountGet("/services/active");
    if (c.failsOver) {
      HttpResponse r = await(task);
      EXPECT_EQ(r.status, 200) << c.name;
      EXPECT_EQ(backend->requests().size(), 2u) << c.name;
      EXPECT_EQ(backend->requests().back().base, 1) << c.name;
      EXPECT_EQ(endpoint.switches, 1) << c.name;
    } else {
      try {
        await(task);
        ADD_FAILURE() << c.name;
      } catch (const HttpClientError& e) {
        EXPECT_EQ(e.response()->status, c.first.status) << c.name;
      }
      EXPECT_EQ(backend->requests().size(), 1u) << c.name;
      EXPECT_EQ(endpoint.switches, 0) << c.name;
    }
  }
}

TEST_F(MyApiPipelineTest, AGetFailingOnBothBasesIsReplayedOnlyOnce) {
  backend->on("GET", "/services/active", FakeResponse::text(502, "Bad gateway"));
  HttpClientError e = failure(accountGet("/services/active"));
  EXPECT_EQ(e.status(), 502);
  // One request per base: the 502 from base 0 switches to base 1, and the 502 from base 1 ends the
  // task. ListEndpoint counts a call even when no base is left, so a second failover attempt would
  // show as 2 switches.
  EXPECT_EQ(backend->requestCount(), 2u);
  EXPECT_EQ(endpoint.switches, 1);
  EXPECT_EQ(finished.size(), 1u);  // the replay's failure, reported once
}

// A POST may have taken effect once it was sent, so it is repeated only if the connection never
// got that far or the request is flagged as safe to repeat. Each case fails at the first base and
// leaves base 1 working.
TEST_F(MyApiPipelineTest, APostIsReplayedOnAnotherBaseOnlyAfterAConnectionStageFailure) {
  testing::SilentServer silent;
  backend->on("POST", "/orders", FakeResponse::success({{"id", 1}}));
  struct Case {
    const char* name;
    std::string firstBase;
    bool idempotent;
    std::function<void()> provoke;  // drives the first base's failure
    bool replayed;
  } cases[] = {
      {"refused connection", testing::refusingBase(), false, [] {}, true},
      {"connection time-out during TLS", silent.httpsBase(), false,
       [&] {
         // The connection must be accepted before the clock moves, so that the time-out strikes
         // during the TLS handshake and not before the attempt has begun.
         ASSERT_TRUE(runMainLoopUntil([&] { return silent.accepted() > 0; }));
         clock.advance(10s);
       },
       true},
      {"dropped after it was sent", backend->apiBase(0), false, [] {}, false},
      {"dropped after it was sent, safe to replay", backend->apiBase(0), true, [] {}, true},
  };
  for (const auto& c : cases) {
    backend->clearRequests();
    backend->setBaseDown(0, true);
    // The first base has to be in the list: the endpoint only fails over URLs that start with a
    // base it knows.
    endpoint.bases = {c.firstBase, backend->apiBase(1)};
    endpoint.current = 0;
    CallerRequestArgs args;
    args.method = "POST";
    args.data = RequestBody::ofJson({{"plan", "m1"}});
    auto scope = MyAPI::captureAccountRequestScope();
    AccountOptionsArgs extraArgs;
    Task<HttpResponse> task;
    if (c.idempotent) {
      Options o = MyAPI::_accountOptions(scope);
      o.method = "POST";
      // The flag lives in Options, so this case goes through the plain client with account options
      // instead of the caller path.
      o.extra.setFlag(request_flag::kIdempotentRetry);
      task = MyAPI::_client().request(c.firstBase + "/orders", o, args.data);
    } else {
      task = MyAPI::_callerAccountRequest(c.firstBase + "/orders", scope, args);
    }
    c.provoke();
    // Counts the POSTs recorded at both bases together. When the first base is the backend's own
    // base 0, the dropped request is counted too: 2 with a replay, 1 without. The refusing and the
    // silent base are not part of the backend, so there a replay gives 1.
    const auto atBase1 = [&] { return backend->requests("POST", "/orders").size(); };
    if (c.replayed) {
      EXPECT_EQ(await(task).status, 200) << c.name;
      ASSERT_EQ(atBase1(), c.firstBase == backend->apiBase(0) ? 2u : 1u) << c.name;
      EXPECT_EQ(backend->requests().back().base, 1) << c.name;
      EXPECT_EQ(backend->requests().back().json()["plan"], "m1") << c.name;
    } else {
      HttpClientError e = failure(task);
      EXPECT_EQ(failover(e), "not_replayable") << c.name;
      EXPECT_EQ(atBase1(), 1u) << c.name;
    }
  }
}

TEST_F(MyApiPipelineTest, APostThatTimedOutWaitingForItsAnswerIsNotSentTwice) {
  backend->on("POST", "/services/s1/restart", [](const FakeRequest& r) {
    return r.base == 0 ? FakeResponse::hang() : FakeResponse::success();
  });
  CallerRequestArgs args;
  args.method = "POST";
  auto task = accountGet("/services/s1/restart", args);
  // Waiting for arrival puts the request past its connect and send stages, so the advance hits the
  // receive limit. A connection time-out here would make the POST replayable and change the
  // result.
  ASSERT_TRUE(arrived(1));
  clock.advance(30s);
  HttpClientError e = failure(task);
  EXPECT_EQ(e.kind(), HttpErrorKind::receiveTimeout);
  EXPECT_EQ(failover(e), "not_replayable");
  EXPECT_EQ(backend->requestCount(), 1u);
  // The endpoint still moves to the other base for later requests; just this POST is not repeated
  // there.
  EXPECT_EQ(endpoint.switches, 1);
}

TEST_F(MyApiPipelineTest, WithoutAnotherBaseTheFirstErrorArrivesMarkedNoCandidate) {
  // With one base in the list, switchAfterFailure returns nothing, so the caller gets the original
  // connection error. Its origin is "primary" because the URL starts with the first base.
  endpoint.bases = {testing::refusingBase()};
  HttpClientError e = failure(MyAPI::_callerAccountRequest(endpoint.bases[0] + "/account/info",
                                                           MyAPI::captureAccountRequestScope()));
  EXPECT_EQ(e.kind(), HttpErrorKind::connectionError);
  EXPECT_EQ(failover(e), "no_candidate");
  EXPECT_EQ(e.request()->extra.text(request_flag::kDiagnosticFailedOrigin), "primary");
}

TEST_F(MyApiPipelineTest, RequestsGoToTheBaseInUseAndOutsideUrlsKeepTheirsAndFollowRedirects) {
  // The URL below is built on base 0, yet the request arrives at base 1: its base is swapped for
  // the current one before sending.
  endpoint.current = 1;
  backend->on("GET", "/account/info", FakeResponse::success());
  await(accountGet("/account/info"));
  EXPECT_EQ(backend->requests().back().base, 1);

  backend->onSite("GET", "/moved", FakeResponse::text(302, "").header("Location", "/landing"));
  backend->onSite("GET", "/landing", FakeResponse::text(200, "site"));
  // This URL lies outside the API bases, so it keeps its host although base 1 is current, and the
  // redirect is followed to /landing.
  HttpResponse r = await(MyAPI::_client().get(backend->origin(0) + "/moved", MyAPI::_options()));
  EXPECT_EQ(r.text, "site");
  EXPECT_EQ(backend->siteRequests("/moved").at(0).base, 0);

  // Under an API base a redirect is not followed: the 302 itself becomes the error.
  backend->on("GET", "/moved", FakeResponse::text(302, "").header("Location", "/api/account/info"));
  HttpClientError e = failure(accountGet("/moved"));
  EXPECT_EQ(e.status(), 302);
}

TEST_F(MyApiPipelineTest, AReplyThatArrivesAfterTheAccountChangedIsSuperseded) {
  for (bool throughCallerPath : {false, true}) {
    auto release = std::make_shared<std::promise<void>>();
    // The handler blocks on this future, which keeps the reply back until the account has changed.
    // A shared_future can be copied into the handler and waited on more than once.
    std::shared_future<void> released = release->get_future().share();
    backend->on("GET", "/account/info", [released](const FakeRequest&) {
      released.wait();
      return FakeResponse::success({{"email", "a@b.cd"}});
    });
    backend->clearRequests();
    MyAPI::_setAccessToken(token);
    // Each round needs a new scope, since the round before raised the revision and left its scope
    // out of date.
    const auto scope = MyAPI::captureAccountRequestScope();
    Task<HttpResponse> task =
        throughCallerPath
            ? MyAPI::_callerAccountRequest(url("/account/info"), scope)
            : MyAPI::_client().get(url("/account/info"), MyAPI::_accountOptions(scope));
    // The order matters: the request is in flight, then the revision rises, then the reply is let
    // go. Raising it sooner could stop the request before it is sent, which is a different case.
    ASSERT_TRUE(arrived(1));
    MyAPI::_raiseAccountRevision();
    release->set_value();
    ASSERT_TRUE(runMainLoopUntil([&] { return task.done(); }));
    try {
      task.get();
      ADD_FAILURE() << "delivered";
    } catch (const HttpClientError& e) {
      // The plain client reports a superseded request as a cancel with a marked cause; the caller
      // path turns it into a StateError.
      EXPECT_FALSE(throughCallerPath);
      EXPECT_EQ(e.kind(), HttpErrorKind::cancel);
      EXPECT_TRUE(e.cause().isText("account_request_superseded"));
      EXPECT_TRUE(MyAPI::isSupersededCancel(e));
    } catch (const StateError& e) {
      EXPECT_TRUE(throughCallerPath);
      EXPECT_EQ(e.message(), "Account request superseded");
    }
  }
  EXPECT_TRUE(finished.empty());  // a superseded request's span is never finished
}

TEST_F(MyApiPipelineTest, ARequestWhoseOwnerIsGoneIsNeverSent) {
  const auto scope = MyAPI::captureAccountRequestScope();
  Options o = MyAPI::_accountOptions(scope);
  // The scope was captured while signed in, so clearing the token leaves it without an owner. Both
  // routes must then fail with no request reaching the backend.
  MyAPI::_setAccessToken(std::nullopt);
  HttpClientError e = failure(MyAPI::_client().get(url("/account/info"), o));
  EXPECT_TRUE(MyAPI::isSupersededCancel(e));
  EXPECT_THROW(await(MyAPI::_callerAccountRequest(url("/account/info"), scope)), StateError);
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(MyApiPipelineTest, ABodyThatCannotBeEncodedFailsBeforeAnythingIsSent) {
  CallerRequestArgs args;
  args.method = "POST";
  // These bytes are not valid UTF-8. Building the body accepts them, and the JSON library throws
  // only when it is turned into text.
  args.data = RequestBody::ofJson({{"name", "\xff\xfe"}});
  auto task = accountGet("/profile", args);
  // The encoding error reaches the caller as the library's own type, not as an HttpClientError, so
  // the failure() helper cannot be used here.
  ASSERT_TRUE(runMainLoopUntil([&] { return task.done(); }));
  EXPECT_THROW(task.get(), nlohmann::json::type_error);
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(MyApiPipelineTest, TransportFailuresFeedTheBackoffAndServerAnswersClearIt) {
  endpoint.bases = {testing::refusingBase()};
  failure(MyAPI::_client().get(endpoint.bases[0] + "/health", MyAPI::_options()));
  EXPECT_FALSE(ApiBackoff::instance().allow());
  EXPECT_EQ(ApiBackoff::instance().step(), 1);
  backend->on("GET", "/health", FakeResponse::refusal(500, "down"));
  // Even a 500 clears the backoff, because any answer shows that the server can be reached. This
  // URL is not in the endpoint's list, so it goes out unchanged to the working backend.
  failure(MyAPI::_client().get(url("/health"), MyAPI::_options()));
  EXPECT_TRUE(ApiBackoff::instance().allow());
}

}  // namespace
}  // namespace quelvo
