/*
 * Checks the fake backend over real connections, with curl as a blocking client and libsoup as an
 * asynchronous one, and the unsigned tokens by themselves. The backend tests follow one pattern:
 * start a backend of their own, register routes, send requests, then compare what the client got
 * with what the backend recorded. Routes are added after start(), so the backend has to accept
 * them while it is running.
 */
#include "fakes/fake_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <atomic>
#include <future>
#include <thread>

#include "curl_client.h"
#include "fakes/unsigned_jwt.h"

namespace quelvo::fakes {
namespace {

using selftest::curlSend;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Runs five requests in a fixed order, since the log checks at the end address them by index.
TEST(FakeBackend, ServesScriptedAnswersAndRecordsWhatArrived) {
  FakeBackend backend;
  backend.start();
  backend.on("POST", "/sign-in", [](const FakeRequest& r) {
    // The second request sends "{}", so the default "" fails the comparison and draws the 401.
    if (r.json().value("password", "") != "secret")
      return FakeResponse::refusal(401, "wrong", "bad_password");
    return FakeResponse::success({{"token", "t1"}})
        .setCookie("refresh_token=r1; Path=/; HttpOnly")
        .setCookie("other=x")
        .retryAfter(7);
  });
  backend.on("GET", "/services/active", FakeResponse::success(nlohmann::json::array({"full"})));
  backend.on("GET", "/services/active?view=summary",
             FakeResponse::success(nlohmann::json::array({"summary"})));

  const auto ok =
      curlSend({.method = "POST",
                .url = backend.apiBase() + "/sign-in",
                .headers = {"Content-Type: application/json", "X-Client: a", "X-Client: b"},
                .body = R"({"email":"a@b.c","password":"secret"})"});
  ASSERT_EQ(ok.code, CURLE_OK);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(nlohmann::json::parse(ok.body), successEnvelope({{"token", "t1"}}));
  // Two cookies must arrive as two headers in the order they were set, not as one joined value.
  EXPECT_THAT(ok.headerValues("Set-Cookie"),
              ElementsAre("refresh_token=r1; Path=/; HttpOnly", "other=x"));
  EXPECT_THAT(ok.headerValues("Retry-After"), ElementsAre("7"));

  const auto refused =
      curlSend({.method = "POST", .url = backend.apiBase() + "/sign-in", .body = "{}"});
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(nlohmann::json::parse(refused.body), refusalEnvelope("wrong", "bad_password"));

  // A route with a query wins for requests that carry it; the bare path serves the rest.
  const auto summary = curlSend({.url = backend.apiBase() + "/services/active?x=1&view=summary"});
  // view=full matches no route with a query, so the bare route answers.
  const auto full = curlSend({.url = backend.apiBase() + "/services/active?view=full"});
  EXPECT_EQ(nlohmann::json::parse(summary.body)["data"][0], "summary");
  EXPECT_EQ(nlohmann::json::parse(full.body)["data"][0], "full");

  const auto missing = curlSend({.url = backend.apiBase() + "/nothing-here"});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(nlohmann::json::parse(missing.body)["status"], "error");

  const auto log = backend.requests();
  // Two sign-ins, two to /services/active and the unknown path: the one answered with 404 is
  // logged as well.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/sign-in");
  // path lacks the "/api" that apiBase() ends in; fullPath keeps it.
  EXPECT_EQ(log[0].fullPath, "/api/sign-in");
  EXPECT_EQ(log[0].json()["email"], "a@b.c");
  // Sent as X-Client and asked for as x-client: the lookup ignores case and keeps repeated values.
  EXPECT_THAT(log[0].headerValues("x-client"), ElementsAre("a", "b"));
  EXPECT_EQ(log[2].query, "x=1&view=summary");
  EXPECT_EQ(log[2].param("view"), "summary");
  EXPECT_LE(log[0].at, log[1].at);
  EXPECT_EQ(backend.requests("POST", "/sign-in").size(), 2u);
  // The path filter ignores the query, so both the summary and the full request count.
  EXPECT_EQ(backend.requests("/services/active").size(), 2u);
}

// A fixture clears its routes before it destroys what its handlers capture: clearing waits for a
// handler that is still answering.
TEST(FakeBackend, ClearingTheRoutesWaitsForAHandlerStillRunning) {
  FakeBackend backend;
  backend.start();
  // Holds the handler inside its call until the test lets go, so that the clearing can meet a
  // running handler.
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<bool> finished = false;
  backend.on("GET", "/slow", [&](const FakeRequest&) {
    released.wait();
    finished = true;
    return FakeResponse::success();
  });
  auto client = std::async(std::launch::async,
                           [&] { return curlSend({.url = backend.apiBase() + "/slow"}); });
  // From here the request has reached the backend; clearing earlier could remove the route first
  // and give a 404.
  ASSERT_TRUE(backend.waitForRequests("/slow", 1));
  std::atomic<bool> entered = false;
  auto clearer = std::async(std::launch::async, [&] {
    // Set just before the call, so that the release below does not come before the clearing thread
    // has started.
    entered = true;
    backend.clearRoutes();
    // Read after clearRoutes() returns: false would mean that it did not wait for the handler.
    return finished.load();
  });
  while (!entered) std::this_thread::yield();
  release.set_value();
  EXPECT_TRUE(clearer.get()) << "clearRoutes returned while the handler still ran";
  // The client still gets the full answer of the handler that was running.
  EXPECT_EQ(client.get().status, 200);
  EXPECT_EQ(curlSend({.url = backend.apiBase() + "/slow"}).status, 404) << "the route is gone";
}

TEST(FakeBackend, DelaysHangsAndDropsConnectionsOnRequest) {
  FakeBackend backend;
  backend.start();
  backend.on("GET", "/slow", FakeResponse::success().after(150ms));
  backend.on("GET", "/hang", FakeResponse::hang());
  backend.on("GET", "/drop", FakeResponse::closeEarly());
  backend.on("GET", "/drop-late", FakeResponse::closeEarly().after(50ms));
  backend.onSequence("GET", "/flaky",
                     {FakeResponse::refusal(503, "busy"), FakeResponse::success()});

  const auto start = std::chrono::steady_clock::now();
  const auto slow = curlSend({.url = backend.apiBase() + "/slow"});
  EXPECT_EQ(slow.status, 200);
  // Only a lower bound: a loaded machine may take longer than 150 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);

  // The client's own 200 ms limit ends this request, since the backend does not answer.
  EXPECT_EQ(curlSend({.url = backend.apiBase() + "/hang", .timeoutMs = 200}).code,
            CURLE_OPERATION_TIMEDOUT);
  // The connection closes without a single byte of a response, which curl reports as this code.
  EXPECT_EQ(curlSend({.url = backend.apiBase() + "/drop"}).code, CURLE_GOT_NOTHING);
  EXPECT_EQ(curlSend({.url = backend.apiBase() + "/drop-late"}).code, CURLE_GOT_NOTHING);

  std::vector<long> flaky;
  for (int i = 0; i < 3; ++i)
    flaky.push_back(curlSend({.url = backend.apiBase() + "/flaky"}).status);
  // The third request goes past the two scripted answers and gets the last one again.
  EXPECT_THAT(flaky, ElementsAre(503, 200, 200));
  // A hanging request does not keep the backend from stopping (the destructor joins).
}

TEST(FakeBackend, SeveralBasesShareRoutesAndOneCanBeDown) {
  FakeBackend backend({.bases = 3});
  backend.start();
  ASSERT_EQ(backend.apiBases().size(), 3u);
  // Bases are separate origins on their own ports, while the routes are registered once.
  EXPECT_NE(backend.port(0), backend.port(1));
  EXPECT_EQ(backend.apiBase(1), backend.origin(1) + "/api");
  backend.on("GET", "/health", [](const FakeRequest& r) {
    return FakeResponse::success({{"base", r.base}});
  });
  backend.setBaseDown(0, true);

  // A base that is down looks to the client like a dropped connection, yet the request is
  // recorded, as log[0] shows.
  EXPECT_EQ(curlSend({.url = backend.apiBase(0) + "/health"}).code, CURLE_GOT_NOTHING);
  const auto second = curlSend({.url = backend.apiBase(2) + "/health"});
  EXPECT_EQ(nlohmann::json::parse(second.body)["data"]["base"], 2);
  const auto log = backend.requests("/health");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].base, 0);
  EXPECT_EQ(log[1].base, 2);
}

TEST(FakeBackend, HttpsWithItsOwnCertificate) {
  FakeBackend backend({.tls = true});
  backend.start();
  EXPECT_EQ(backend.apiBase().rfind("https://127.0.0.1:", 0), 0u);
  backend.on("GET", "/health", FakeResponse::success());

  const auto trusted =
      curlSend({.url = backend.apiBase() + "/health", .caFile = backend.certificateFile()});
  ASSERT_EQ(trusted.code, CURLE_OK) << curl_easy_strerror(trusted.code);
  EXPECT_EQ(trusted.status, 200);
  // Without the certificate as an anchor the handshake is refused, as for a stranger's server.
  EXPECT_EQ(curlSend({.url = backend.apiBase() + "/health"}).code, CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_NE(backend.certificatePem().find("BEGIN CERTIFICATE"), std::string::npos);
}

// The app's clients run libsoup on the default main context of the test's own thread; waiting
// for requests keeps that context running.
TEST(FakeBackend, ServesAnAsyncClientOnTheDefaultMainContext) {
  FakeBackend backend({.tls = true});
  backend.start();
  backend.on("GET", "/account/info", FakeResponse::success({{"email", "a@b.c"}}));

  // The certificate is self-signed, so the session needs it as its trust anchor.
  GTlsDatabase* db = g_tls_file_database_new(backend.certificateFile().c_str(), nullptr);
  ASSERT_NE(db, nullptr);
  SoupSession* session = soup_session_new_with_options("tls-database", db, nullptr);
  SoupMessage* msg = soup_message_new("GET", (backend.apiBase() + "/account/info").c_str());
  soup_message_headers_append(soup_message_get_request_headers(msg), "Authorization", "Bearer abc");
  struct Result {
    bool done = false;
    std::string body;
  } result;
  soup_session_send_and_read_async(
      session, msg, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto* out = static_cast<Result*>(data);
        // A failed request gives null and leaves the body empty; done is set in both cases so that
        // the wait below ends.
        if (GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), res, nullptr)) {
          gsize len = 0;
          const auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &len));
          out->body.assign(p, len);
          g_bytes_unref(bytes);
        }
        out->done = true;
      },
      &result);

  ASSERT_TRUE(backend.waitForRequests("/account/info", 1));
  EXPECT_EQ(backend.requests("/account/info")[0].bearer(), "abc");
  // Arrival at the backend is not yet the answer at the client: the callback runs only once the
  // default context is driven further.
  ASSERT_TRUE(waitUntil([&] { return result.done; }));
  EXPECT_EQ(soup_message_get_status(msg), SOUP_STATUS_OK);
  EXPECT_EQ(nlohmann::json::parse(result.body)["data"]["email"], "a@b.c");
  g_object_unref(msg);
  g_object_unref(session);
  g_object_unref(db);
}

TEST(FakeBackend, ReportsPrivateRequestMarkersThatReachTheWire) {
  struct Case {
    Headers headers;
    std::string query;
    bool leaks;
  };
  // Markers count in a header's name, in its value and in the query, and also in another letter
  // case. Ordinary headers and view=summary must not be reported.
  const std::vector<Case> cases = {
      {{{"User-Agent", "QuelvoVPN-Desktop/1.0"}, {"X-Client-Features", "split_block"}},
       "view=summary",
       false},
      {{{"quelvo_account_owner_guard", "true"}}, "", true},
      {{{"X-Flags", "quelvo_idempotent_retry"}}, "", true},
      {{}, "reconnect_hold_held=true", true},
      {{}, "a=1&quelvo_auth_retryable=1", true},
      {{{"Diagnostic_Request_Id", "7"}}, "", true},
  };
  for (const auto& c : cases) {
    // Built by hand, so this half needs no server.
    FakeRequest r;
    r.method = "GET";
    r.fullPath = "/api/x";
    r.headers = c.headers;
    r.query = c.query;
    EXPECT_EQ(!privateMarkerLeaks({r}).empty(), c.leaks)
        << c.query << " " << (c.headers.empty() ? "" : c.headers[0].first);
  }

  // The same check over the wire. No routes are registered, so requests without a route are
  // examined too.
  FakeBackend backend;
  backend.start();
  curlSend({.url = backend.apiBase() + "/services/active?view=summary",
            .headers = {"Authorization: Bearer t"}});
  EXPECT_EQ(backend.privateMarkerLeaks(), "");
  curlSend({.url = backend.apiBase() + "/x", .headers = {"quelvo_idempotent_retry: true"}});
  EXPECT_THAT(backend.privateMarkerLeaks(), ::testing::HasSubstr("quelvo_idempotent_retry"));
}

TEST(UnsignedJwt, CarriesTheClaimsInThreeBase64UrlParts) {
  const auto token = makeUnsignedJwt({.exp = 1900000000,
                                      .clientId = "c-9",
                                      .email = "ü@b.c",
                                      .sid = "s-1",
                                      .extra = {{"role", "user"}}});
  ASSERT_EQ(std::count(token.begin(), token.end(), '.'), 2);
  EXPECT_EQ(token.find_first_of("+/="), std::string::npos);
  // jwtPayload() reads only the middle part, so the header is decoded here by hand.
  const auto header = nlohmann::json::parse(*base64UrlDecode(token.substr(0, token.find('.'))));
  EXPECT_EQ(header["alg"], "none");
  const auto claims = jwtPayload(token);
  ASSERT_TRUE(claims);
  // JSON objects compare without regard to key order, and "role" from extra sits beside the named
  // claims.
  EXPECT_EQ(*claims, (nlohmann::json{{"exp", 1900000000},
                                     {"client_id", "c-9"},
                                     {"email", "ü@b.c"},
                                     {"sid", "s-1"},
                                     {"role", "user"}}));
  // One dot makes two parts, which is refused before any decoding.
  EXPECT_FALSE(jwtPayload("two.parts"));
  EXPECT_FALSE(jwtPayload("a.bm90IGpzb24.c"));
}

}  // namespace
}  // namespace quelvo::fakes
