/*
 * Exercises HttpClient over real loopback sockets while its time limits run on the fake clock.
 * Tests register answers on the backend, start a request and either await the response or take the
 * HttpClientError out of the task. For timeouts the order is fixed: first let the main loop bring
 * the connection to the stage being tested, then advance the clock. Several tests pass the
 * resulting error on to the backoff codes and user texts, so these are checked against genuine
 * platform failures.
 */
#include "services/my_api/http/http_client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pipeline_harness.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/error_texts.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using fakes::FakeResponse;
using nlohmann::json;
using testing::PipelineTest;

class HttpClientTest : public PipelineTest {
 protected:
  // The limits are the numbers the timeout tests step through: 10 s for connecting and 30 s for
  // receiving. Changing them here means changing the advance() calls below.
  HttpClient client{[] {
    BaseOptions b;
    b.connectTimeout = 10s;
    b.sendTimeout = 30s;
    b.receiveTimeout = 30s;
    return b;
  }()};
  std::string url(const std::string& path, int base = 0) { return backend->apiBase(base) + path; }
};

TEST_F(HttpClientTest, DecodesJsonBodiesAndKeepsOtherBodiesAndEveryHeaderLine) {
  backend->on("GET", "/j",
              FakeResponse::success({{"n", 1}})
                  .setCookie("refresh_token=a; HttpOnly")
                  .setCookie("other=b")
                  .header("Age", "5"));
  backend->on("GET", "/t", FakeResponse::text(200, "plain words"));
  backend->on("GET", "/broken", FakeResponse::text(200, "{nope", "application/json"));

  HttpResponse j = await(client.get(url("/j")));
  ASSERT_TRUE(j.hasJson());
  // success() wraps its payload in a "data" member, hence the second lookup.
  EXPECT_EQ(j.data()["data"]["n"], 1);
  // The two cookie lines must stay separate values in the order sent. The lower-case names here
  // and below also show that header lookup ignores case.
  EXPECT_EQ(j.headers.values("set-cookie"),
            (std::vector<std::string>{"refresh_token=a; HttpOnly", "other=b"}));
  EXPECT_EQ(j.headers.get("age"), "5");
  EXPECT_TRUE(j.headers.has("Date"));

  HttpResponse t = await(client.get(url("/t")));
  EXPECT_FALSE(t.hasJson());
  EXPECT_EQ(t.text, "plain words");
  // A body that claims JSON but is not stays text, never a crash.
  HttpResponse b = await(client.get(url("/broken")));
  EXPECT_FALSE(b.hasJson());
  EXPECT_EQ(b.text, "{nope");
}

TEST_F(HttpClientTest, StatusesOutsideTheFilterFailWithTheResponse) {
  backend->on("POST", "/refuse", FakeResponse::refusal(409, "taken", "email_taken"));
  const auto body = RequestBody::ofJson({{"email", "a@b.cd"}});
  HttpClientError e = failure(client.post(url("/refuse"), body));
  EXPECT_EQ(e.kind(), HttpErrorKind::badResponse);
  ASSERT_TRUE(e.response());
  EXPECT_EQ(e.status(), 409);
  EXPECT_EQ(e.response()->data()["error_code"], "email_taken");
  EXPECT_EQ(backend->requests("/refuse").at(0).json()["email"], "a@b.cd");

  // The filter is replaced for this one request, so the same 409 now comes back as an ordinary
  // response instead of an error.
  Options every;
  every.validateStatus = acceptEveryStatus;
  EXPECT_EQ(await(client.post(url("/refuse"), body, every)).status, 409);
}

// An id of "." or ".." in a path would be folded away by the URL parser; such a request never
// leaves, while dots inside a segment, in the query or in the host are ordinary.
TEST_F(HttpClientTest, APathWithADotSegmentIsRefusedBeforeItIsSent) {
  const struct {
    const char* url;
    // True only when a whole path segment is "." or "..". For example "/services/.." is refused,
    // while "..a" and "a.b" merely contain dots, and anything after "?" or "#" is outside the
    // path.
    bool refused;
  } cases[] = {
      {"https://h.test/services/../subscribe", true},
      {"https://h.test/services/./subscribe", true},
      {"https://h.test/services/..", true},
      {"https://h.test/..", true},
      {"https://h.test/services/..a/subscribe", false},
      {"https://h.test/services/a.b/subscribe", false},
      {"https://h.test/services/%2E%2E/subscribe", false},
      {"https://h.test/intent?lang=..", false},
      {"https://h.test/x#..", false},
      {"https://a..b.test/x", false},
      {"https://h.test", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(hasDotSegment(c.url), c.refused);
  }
  // This is the address the folded path would reach. If the request did leave, it would be
  // answered with success and counted, so both checks below would notice.
  backend->on("POST", "/subscribe", FakeResponse::success({}));
  HttpClientError e = failure(client.post(url("/services/../subscribe"), RequestBody::ofJson({})));
  EXPECT_EQ(e.kind(), HttpErrorKind::unknown);
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(HttpClientTest, RedirectsAreFollowedUnlessTurnedOff) {
  backend->on("GET", "/moved",
              FakeResponse::text(302, "").header("Location", backend->apiBase(0) + "/target"));
  backend->on("GET", "/target", FakeResponse::success());
  EXPECT_EQ(await(client.get(url("/moved"))).status, 200);
  Options noRedirect;
  noRedirect.followRedirects = false;
  HttpClientError e = failure(client.get(url("/moved"), noRedirect));
  // An unfollowed 302 falls outside the default status filter and therefore arrives as an error.
  EXPECT_EQ(e.status(), 302);
}

TEST_F(HttpClientTest, ReceiveLimitEndsARequestTheServerNeverAnswers) {
  backend->on("GET", "/hang", FakeResponse::hang());
  auto task = client.get(url("/hang"));
  // The request must have reached the server before the fake time moves, otherwise the connect
  // limit could be the one that ends it.
  ASSERT_TRUE(arrived(1));
  clock.advance(29s);
  // The limit's own timer is what ends the request: still armed, due at 30 s.
  EXPECT_EQ(clock.nextTimerIn(), std::optional<Duration>(1s));
  EXPECT_FALSE(task.done());
  clock.advance(1s);
  HttpClientError e = failure(task);
  EXPECT_EQ(e.kind(), HttpErrorKind::receiveTimeout);
  // The connection was up and the request delivered, so this timeout must not be taken for a
  // failure to connect.
  EXPECT_FALSE(isConnectionStageFailure(e));
  EXPECT_EQ(formatErrorForUser(e).key, "connection_timeout_please_try_again");
}

TEST_F(HttpClientTest, ConnectLimitCoversTheTlsHandshake) {
  testing::SilentServer silent;
  auto task = client.get(silent.httpsBase() + "/x");
  // The server accepts the TCP connection but never answers the TLS greeting. Waiting for the
  // accept proves that the ten seconds run out during the handshake, not before the socket is
  // open.
  ASSERT_TRUE(runMainLoopUntil([&] { return silent.accepted() > 0; }));
  clock.advance(10s);
  HttpClientError e = failure(task);
  EXPECT_EQ(e.kind(), HttpErrorKind::connectionTimeout);
  EXPECT_TRUE(isConnectionStageFailure(e));
  EXPECT_EQ(ApiBackoff::networkErrorCode(e), "timeout");
}

TEST_F(HttpClientTest, RefusedConnectionIsAConnectionErrorWithItsErrno) {
  HttpClientError e = failure(client.get(testing::refusingBase() + "/x"));
  EXPECT_EQ(e.kind(), HttpErrorKind::connectionError);
  EXPECT_TRUE(e.cause().isSocket());
  // The system's error number has to survive the conversion, as the code "refused" is checked from
  // the same error below.
  EXPECT_EQ(e.cause().osError, 111);
  EXPECT_TRUE(isConnectionStageFailure(e));
  EXPECT_TRUE(isTransportFailure(e));
  EXPECT_EQ(ApiBackoff::networkErrorCode(e), "refused");
  EXPECT_EQ(formatErrorForUser(e).key, "network_connection_filtered");
}

TEST_F(HttpClientTest, UntrustedCertificateIsAHandshakeFailure) {
  // The client has not been told to trust this backend's certificate, so the handshake fails
  // before the registered answer can be used.
  auto tls = fakes::FakeBackend::started({.tls = true});
  tls->on("GET", "/x", FakeResponse::success());
  HttpClientError e = failure(client.get(tls->apiBase() + "/x"));
  EXPECT_EQ(e.kind(), HttpErrorKind::unknown);
  EXPECT_TRUE(e.cause().isTlsHandshake()) << e.what();
  EXPECT_TRUE(isConnectionStageFailure(e));
  EXPECT_EQ(formatErrorForUser(e).key, "network_certificate_rejected");
  EXPECT_EQ(ApiBackoff::networkErrorCode(e), "tls");
}

TEST_F(HttpClientTest, CancellationCarriesItsReason) {
  backend->on("GET", "/hang", FakeResponse::hang());
  CancelToken token;
  Options o;
  // The options hold their own copy of the token, yet cancelling the local one ends the request,
  // so copies have to share their state.
  o.cancelToken = token;
  auto task = client.get(url("/hang"), o);
  ASSERT_TRUE(arrived(1));
  token.cancel("page_closed");
  HttpClientError e = failure(task);
  EXPECT_EQ(e.kind(), HttpErrorKind::cancel);
  EXPECT_TRUE(e.cause().isText("page_closed"));
  // Cancelled before it starts: nothing is sent.
  auto again = client.get(url("/hang"), o);
  // The token stays cancelled, so a later request with the same options fails too, and the count
  // remains at the one request sent earlier.
  EXPECT_EQ(failure(again).kind(), HttpErrorKind::cancel);
  EXPECT_EQ(backend->requestCount(), 1u);
}

TEST_F(HttpClientTest, RangeRequestsStreamTheirPartInChunks) {
  const std::string blob(300 * 1024, 'z');
  backend->on("GET", "/blob", [blob](const fakes::FakeRequest& r) {
    auto range = r.header("Range");
    if (!range) return FakeResponse::text(200, blob, "application/octet-stream");
    // Both ends of a byte range are inclusive: 200 * 1024 = 204800 bytes from offset 1000 end at
    // 1000 + 204800 - 1 = 205799. The full size is 300 * 1024 = 307200.
    return FakeResponse::text(206, blob.substr(1000, 200 * 1024), "application/octet-stream")
        .header("Content-Range", "bytes 1000-205799/307200");
  });
  auto request = client.resolve(url("/blob"));
  // Has to be set before fetch(); with it the body is handed out through r.stream piece by piece.
  request->responseType = ResponseType::Stream;
  request->setRange(1000, 205799);
  HttpResponse r = await(client.fetch(request));
  EXPECT_EQ(r.status, 206);
  ASSERT_TRUE(r.stream);
  EXPECT_EQ(backend->requests("/blob").at(0).header("Range"), "bytes=1000-205799");
  size_t total = 0;
  int chunks = 0;
  for (;;) {
    auto chunk = await(r.stream->read());
    // An empty result marks the end of the body, in contrast to a failure, which ends the task
    // with an error.
    if (!chunk) break;
    total += chunk->size();
    ++chunks;
  }
  EXPECT_EQ(total, 200u * 1024);
  // More than one chunk shows that the part was not collected whole before being handed over.
  EXPECT_GT(chunks, 1);
}

TEST_F(HttpClientTest, AStalledBodyEndsWithAReceiveTimeoutBetweenChunks) {
  // Announces 100 bytes but sends ten and keeps the connection open, so the client goes on waiting
  // for the other 90.
  testing::SilentServer stalling(
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100\r\n\r\n"
      "0123456789");
  auto request = client.resolve(stalling.httpBase() + "/download");
  request->responseType = ResponseType::Stream;
  HttpResponse r = await(client.fetch(request));
  ASSERT_TRUE(r.stream);
  EXPECT_EQ(await(r.stream->read()), "0123456789");
  // Time spent between reads is the reader's, not the server's.
  clock.advance(60s);
  // The receive limit starts with this read. The 60 s that passed before it, twice the limit, had
  // no effect because no read was pending.
  auto next = r.stream->read();
  clock.advance(29s);
  EXPECT_EQ(clock.nextTimerIn(), std::optional<Duration>(1s));
  EXPECT_FALSE(next.done());
  clock.advance(1s);
  EXPECT_EQ(failure(next).kind(), HttpErrorKind::receiveTimeout);

  // Read whole, the same stall fails the request itself.
  auto whole = client.get(stalling.httpBase() + "/download");
  // Connected, the request written and the opening read, the client waits on the socket alone:
  // the loop has nothing ready.
  ASSERT_TRUE(runMainLoopUntil(
      [&] { return stalling.accepted() == 2 && !g_main_context_pending(nullptr); }));
  // The status line, headers and first ten bytes have arrived, but a request read whole is
  // complete only with its full body, so the limit still applies.
  clock.advance(30s);
  EXPECT_EQ(failure(whole).kind(), HttpErrorKind::receiveTimeout);
}

}  // namespace
}  // namespace quelvo
