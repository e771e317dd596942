/*
 * Checks the HTTP transport of the trial: whatever status a server answers with is returned as a
 * response, while a failure to get an answer becomes an exception with a small set of kinds. Most
 * tests send real requests to a local fake backend and turn the main loop until the task is done;
 * the mapping table calls the translation directly. The pins are shared between the fixture and
 * its transports, and they decide whether a certificate is judged by its key or by the ordinary
 * check.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "endpoints/test_resolver.h"
#include "fakes/fake_backend.h"
#include "features/nopay/api/nopay_http_transport.h"
#include "foundation/scheduler.h"
#include "services/my_api/http/http_error.h"
#include "services/my_api/nopay_spki.h"

namespace quelvo {
namespace {

using fakes::FakeBackend;
using fakes::FakeResponse;
using std::chrono::milliseconds;

class NopayTransportTest : public ::testing::Test {
 protected:
  // The outcome of one send: the answer, or the failure's kind.
  struct Outcome {
    std::optional<NopayHttpResponse> response;
    std::optional<NopayTransportKind> failure;
  };

  // Turns the GLib main loop until the task is done, as the network work needs it to progress. A
  // transport exception becomes a value to compare; any other exception type escapes and fails the
  // test.
  Outcome send(NopayHttpTransport& transport, NopayHttpRequest request) {
    Task<NopayHttpResponse> sending = transport.send(std::move(request));
    EXPECT_TRUE(runMainLoopUntil([&] { return sending.done(); }));
    Outcome out;
    try {
      out.response = sending.get();
    } catch (const NopayTransportException& e) {
      out.failure = e.kind();
    }
    return out;
  }
  NopayHttpRequest get(const std::string& base, const std::string& path) {
    NopayHttpRequest r;
    r.baseUrl = base;
    r.path = path;
    r.timeout = milliseconds(3000);
    return r;
  }

  std::shared_ptr<NopayDoorPins> pins = std::make_shared<NopayDoorPins>();
};

TEST_F(NopayTransportTest, AnyStatusIsAnAnswer) {
  FakeBackend backend;
  backend.start();
  FakeResponse moved;
  // A redirect and a server error are both plain answers here, so the caller gets to see the
  // status and headers.
  moved.status = 302;
  moved.headers = {{"Location", "/elsewhere"}, {"Retry-After", "7"}};
  backend.on("GET", "/nopay/moved", moved);
  FakeResponse empty;
  empty.status = 500;
  backend.on("GET", "/nopay/broken", empty);
  backend.on("POST", "/nopay/echo", [](const fakes::FakeRequest& r) {
    return FakeResponse::text(200, r.body, "application/json");
  });
  NopayHttpTransport transport(pins);

  const auto moved302 = send(transport, get(backend.apiBase(), "/nopay/moved"));
  ASSERT_TRUE(moved302.response);
  EXPECT_EQ(moved302.response->status, 302);
  // Sent as "Retry-After" and found in lower case, so lookups in the header map must use
  // lower-case names.
  EXPECT_EQ(moved302.response->headers.at("retry-after"), "7");
  EXPECT_EQ(backend.requestCount(), 1u);  // the location is not followed

  const auto broken = send(transport, get(backend.apiBase(), "/nopay/broken"));
  ASSERT_TRUE(broken.response);
  EXPECT_EQ(broken.response->status, 500);
  // An empty body is held as monostate, which keeps it distinct from an empty text or a JSON
  // value.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(broken.response->body));

  NopayHttpRequest post = get(backend.apiBase(), "/nopay/echo");
  post.method = "POST";
  // The request sets no content type of its own; a JSON body makes the transport add
  // "application/json", as the backend confirms below.
  post.body = nlohmann::json{{"a", 1}};
  post.headers = {{"X-Test", "yes"}};
  const auto echoed = send(transport, post);
  ASSERT_TRUE(echoed.response && echoed.response->json());
  EXPECT_EQ((*echoed.response->json())["a"], 1);
  const auto seen = backend.requests("/nopay/echo");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_EQ(seen[0].header("x-test"), "yes");
}

TEST(NopayTransportMap, HttpFailuresBecomeTheTrialsKinds) {
  const auto cause = [](CauseKind kind, std::string message, std::optional<int> os = {}) {
    return ErrorCause{kind, std::move(message), os, {}, 0};
  };
  struct Case {
    const char* name;
    HttpErrorKind kind;
    ErrorCause cause;
    bool pinned;
    NopayTransportKind expected;
    const char* detail;
  };
  // The pinned flag turns certificate and handshake failures from tls into pin and leaves a
  // time-out alone. For socket causes the message is matched without regard to case, and the
  // system error number counts too: "connect failed" with ECONNREFUSED is refused. The text is
  // ignored for a protocol cause, so its "refused" stays other, as do socket messages that match
  // nothing known.
  const Case cases[] = {
      {"receive time-out",
       HttpErrorKind::receiveTimeout,
       {},
       true,
       NopayTransportKind::timeout,
       ""},
      {"certificate, pinned", HttpErrorKind::badCertificate, {}, true, NopayTransportKind::pin, ""},
      {"certificate, unpinned",
       HttpErrorKind::badCertificate,
       {},
       false,
       NopayTransportKind::tls,
       ""},
      {"cancel", HttpErrorKind::cancel, {}, false, NopayTransportKind::other, "cancel"},
      {"handshake, pinned", HttpErrorKind::connectionError, cause(CauseKind::TlsHandshake, "x"),
       true, NopayTransportKind::pin, ""},
      {"handshake, unpinned", HttpErrorKind::connectionError, cause(CauseKind::Tls, "x"), false,
       NopayTransportKind::tls, ""},
      {"lookup", HttpErrorKind::connectionError,
       cause(CauseKind::Socket, "FAILED HOST LOOKUP: 'api'"), false, NopayTransportKind::dns, ""},
      {"unknown name", HttpErrorKind::unknown,
       cause(CauseKind::Socket, "Name or service not known"), false, NopayTransportKind::dns, ""},
      {"refused", HttpErrorKind::connectionError, cause(CauseKind::Socket, "Connection REFUSED"),
       false, NopayTransportKind::refused, ""},
      {"refused by the system's text", HttpErrorKind::connectionError,
       cause(CauseKind::Socket, "connect failed", ECONNREFUSED), false, NopayTransportKind::refused,
       ""},
      {"timed out", HttpErrorKind::connectionError, cause(CauseKind::Socket, "Operation timed out"),
       false, NopayTransportKind::timeout, ""},
      {"reset", HttpErrorKind::connectionError, cause(CauseKind::Socket, "Connection reset"), false,
       NopayTransportKind::other, ""},
      {"reconnect hold", HttpErrorKind::connectionError,
       cause(CauseKind::Socket, "reconnect hold: the app is inside the hold"), false,
       NopayTransportKind::other, ""},
      {"protocol", HttpErrorKind::connectionError, cause(CauseKind::HttpProtocol, "refused"), false,
       NopayTransportKind::other, ""},
  };
  for (const auto& c : cases) {
    const NopayTransportException e =
        NopayHttpTransport::map(HttpClientError(c.kind, nullptr, c.cause), c.pinned);
    EXPECT_EQ(e.kind(), c.expected) << c.name;
    EXPECT_EQ(e.detail(), c.detail) << c.name;
  }
}

TEST_F(NopayTransportTest, AnAnswerThatHangsFailsAtItsLimit) {
  // The request limit runs on this fake clock while the socket traffic stays real, so the test can
  // stop one millisecond short of the limit.
  ScopedFakeScheduler clock;
  FakeBackend backend;
  backend.start();
  FakeResponse hang;
  hang.kind = FakeResponse::Kind::Hang;
  backend.on("GET", "/nopay/status", hang);
  NopayHttpTransport transport(pins);
  NopayHttpRequest request = get(backend.apiBase(), "/nopay/status");
  request.timeout = milliseconds(2000);
  Task<NopayHttpResponse> sending = transport.send(request);
  // The request must have arrived before the clock moves. The callback runs one non-blocking turn
  // of the main context per wait step, because the client and this wait share a thread.
  ASSERT_TRUE(backend.waitForRequests("/nopay/status", 1, milliseconds(5000),
                                      [] { g_main_context_iteration(nullptr, FALSE); }));
  // 1999 ms of the 2000 ms limit leaves the task pending, and the one millisecond after it ends
  // the task.
  clock.advance(milliseconds(1999));
  EXPECT_FALSE(sending.done());
  clock.advance(milliseconds(1));
  ASSERT_TRUE(runMainLoopUntil([&] { return sending.done(); }));
  try {
    sending.get();
    // Reached when get() returns normally, which would mean that the hanging answer had counted as
    // a response.
    ADD_FAILURE();
  } catch (const NopayTransportException& e) {
    EXPECT_EQ(e.kind(), NopayTransportKind::timeout);
  }
}

// Converts PEM text to the DER bytes that the pin is computed from. Text that cannot be parsed
// gives an empty string.
std::string derOfPem(const std::string& pem) {
  GError* error = nullptr;
  GTlsCertificate* cert = g_tls_certificate_new_from_pem(pem.c_str(), -1, &error);
  if (error) g_error_free(error);
  if (cert == nullptr) return {};
  GByteArray* der = nullptr;
  // g_object_get hands over its own reference to the byte array, so the bytes are copied out first
  // and that reference is then released.
  g_object_get(cert, "certificate", &der, nullptr);
  std::string out(reinterpret_cast<const char*>(der->data), der->len);
  g_byte_array_unref(der);
  g_object_unref(cert);
  return out;
}

TEST_F(NopayTransportTest, APinnedHostIsTrustedByItsPinAlone) {
  // The door's host name has to lead to the local backend, so this resolver must be in place
  // before the first send and outlive the last.
  testing::ScopedLoopbackResolver resolver;
  FakeBackend backend(fakes::FakeBackendOptions{1, true});
  backend.start();
  backend.on("GET", "/nopay/status", FakeResponse::json(200, {{"status", "success"}}));
  const std::string base = "https://s1.qvdoor.com:" + std::to_string(backend.port()) + "/api";
  const auto pin = NopaySpki::sha256Base64(derOfPem(backend.certificatePem()));
  ASSERT_TRUE(pin);

  Door good = Door::forHost("s1.qvdoor.com");
  good.spkiSha256 = *pin;
  // The backend's certificate is the same in all three sends below; what changes is the pin set,
  // so the differing outcomes come from the pins.
  pins->replaceFrom({good});
  NopayHttpTransport transport(pins);
  const auto ok = send(transport, get(base, "/nopay/status"));
  ASSERT_TRUE(ok.response) << (ok.failure ? std::string(nopayWire(*ok.failure)) : "");
  EXPECT_TRUE(ok.response->isSuccessEnvelope());

  Door wrong = good;
  // 43 characters and one "=" make 44, the base64 length of a 32-byte digest. The pin is well
  // formed and fails by comparison, not by its shape.
  wrong.spkiSha256 = std::string(43, 'A') + "=";
  pins->replaceFrom({wrong});
  NopayHttpTransport other(pins);
  EXPECT_EQ(send(other, get(base, "/nopay/status")).failure, NopayTransportKind::pin);

  // Without a pin the host falls back to the ordinary certificate check, which refuses this
  // certificate, and the failure is reported as tls instead of pin.
  pins->replaceFrom({});
  NopayHttpTransport unpinned(pins);
  EXPECT_EQ(send(unpinned, get(base, "/nopay/status")).failure, NopayTransportKind::tls);
}

}  // namespace
}  // namespace quelvo
