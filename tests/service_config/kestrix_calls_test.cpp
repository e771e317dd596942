/*
 * Exercises port probing, feature and node revision requests, and the steps that forget an
 * identity. Probes use real loopback sockets on the GLib main loop, with node ports mapped to
 * local listeners, while their time limits run on the fake clock. A test must therefore let the
 * sockets make progress first and advance the clock after. The HTTP calls go to the fake backend
 * of the base fixture, which also supplies the tokens and the refresh.
 */
#include <gio/gio.h>

#include <map>

#include "config_fixture.h"
#include "foundation/gio_async.h"
#include "foundation/log.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace std::chrono_literals;
using nlohmann::json;

// A loopback listener that greets with `banner`, or says nothing while the peer waits.
class BannerListener {
 public:
  // The system picks a free port, so listeners can live side by side. The signal handler gets this
  // object's address, so the listener must stay where it was built.
  explicit BannerListener(std::string banner) : banner_(std::move(banner)) {
    service_ = g_socket_service_new();
    port_ = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_), nullptr, nullptr);
    g_signal_connect(service_, "incoming", G_CALLBACK(&BannerListener::incoming), this);
    g_socket_service_start(service_);
  }
  // Accepting stops before the held connections are released, and the service goes last because
  // the calls above still use it.
  ~BannerListener() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    for (GSocketConnection* c : held_) g_object_unref(c);
    g_object_unref(service_);
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*,
                           gpointer self) {
    auto* listener = static_cast<BannerListener*>(self);
    ++listener->accepted_;
    if (!listener->banner_.empty()) {
      GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
      g_output_stream_write_all(out, listener->banner_.data(), listener->banner_.size(), nullptr,
                                nullptr, nullptr);
    }
    // The extra reference keeps the connection open after the handler returns. Without it the peer
    // could see a close, which is not the same as a server that stays silent.
    listener->held_.push_back(G_SOCKET_CONNECTION(g_object_ref(connection)));
    return TRUE;
  }

  std::string banner_;
  GSocketService* service_ = nullptr;
  int port_ = 0;
  int accepted_ = 0;
  std::vector<GSocketConnection*> held_;
};

// Reroutes probes by port: the code under test asks for a node address, and the connector dials a
// loopback listener instead. The asked list holds the addresses as requested, so tests can check
// the order and number of attempts.
class KestrixCallsTest : public ConfigCallsTest {
 protected:
  // Node ports reach these listeners; a port without one refuses the connection.
  void route(int nodePort, const BannerListener& listener) { ports[nodePort] = listener.port(); }
  void SetUp() override {
    ConfigCallsTest::SetUp();
    KestrixApi::setProbeConnectorForTest(
        [this](std::string host, int port, GCancellable* cancel) -> Task<GSocketConnection*> {
          // Recorded before the connection is awaited, so refused and hanging attempts count too;
          // untilAsked relies on this.
          asked.push_back(host + ":" + std::to_string(port));
          const auto it = ports.find(port);
          // An unrouted port goes to closedPort and fails quickly, with no wait for a time limit.
          const int target = it == ports.end() ? closedPort : it->second;
          GSocketClient* client = g_socket_client_new();
          GioResult r = co_await gioAsync([&](GAsyncReadyCallback cb, gpointer ud) {
            g_socket_client_connect_to_host_async(client, "127.0.0.1", static_cast<guint16>(target),
                                                  cancel, cb, ud);
          });
          // A refused or cancelled attempt gives null, as the error itself is dropped. The client
          // is released only after finish has used it, and the connection is handed to the caller.
          GSocketConnection* c = g_socket_client_connect_to_host_finish(client, r, nullptr);
          g_object_unref(client);
          co_return c;
        });
  }
  template <class T>
  T finished(const Task<T>& task) {
    // Turns the main loop so that socket events are delivered; a probe that waits for its limit
    // also needs clock.advance from the test.
    EXPECT_TRUE(runMainLoopUntil([&] { return task.done(); }));
    return task.get();
  }
  // Every probe started so far has opened its connection attempt (and its time limit).
  void untilAsked(size_t n) {
    // The count runs on over a whole test, so clear asked before counting a new round.
    ASSERT_TRUE(runMainLoopUntil([&] { return asked.size() >= n; }));
  }

  std::map<int, int> ports;
  int closedPort = 1;  // nothing listens on port 1 of loopback
  std::vector<std::string> asked;
};

TEST_F(KestrixCallsTest, PrivateAndTestAddressesArePrivateAndNeverProbed) {
  // The 172 block runs from 172.16 to 172.31, so 172.15 and 172.32 below are the nearest public
  // neighbours. A blank address counts as private, and surrounding spaces are ignored.
  for (const char* address : {"", " 127.0.0.1 ", "::1", "localhost", "10.0.0.1", "192.168.1.4",
                              "172.16.5.5", "172.31.255.1", "169.254.10.10", "fe80::1", "fd00::7",
                              "fc00::1", "192.0.2.5", "198.51.100.1", "203.0.113.9"}) {
    EXPECT_TRUE(KestrixApi::_isTestOrLocalIp(address)) << address;
  }
  for (const char* address : {"172.32.0.1", "172.15.0.1", "8.8.8.8", "2001:db8::1", "vpn.host"}) {
    EXPECT_FALSE(KestrixApi::_isTestOrLocalIp(address)) << address;
  }
  EXPECT_EQ(finished(KestrixApi::probeWorkingKestrixPort("10.0.0.1", "42")), std::nullopt);
  EXPECT_EQ(finished(KestrixApi::probeWorkingKestrixPort("172.16.5.5", "42")), std::nullopt);
  // The empty list proves that no connection was tried, which the empty results alone would not
  // show.
  EXPECT_TRUE(asked.empty());
}

TEST_F(KestrixCallsTest, PortProbeOrder22ThenThePoolFirstAnswerWinsAllSilentIsAuto) {
  BannerListener ssh("SSH-2.0-OpenSSH_9.2\r\n");
  BannerListener silent("");
  BannerListener web("HTTP/1.1 400 Bad Request\r\n\r\n");

  route(22, ssh);
  // No value means that no other port is needed, in contrast to "auto", which is the result when
  // nothing answers.
  EXPECT_EQ(finished(KestrixApi::probeWorkingKestrixPort("93.184.216.34", "42")), std::nullopt)
      << "port 22 works";
  EXPECT_EQ(asked, std::vector<std::string>{"93.184.216.34:22"});

  asked.clear();
  route(22, silent);
  for (int port : KestrixApi::defaultFallbackPorts()) route(port, silent);
  auto allSilent = KestrixApi::probeWorkingKestrixPort("93.184.216.34", "42");
  // One millisecond short of the limit the probe must still be waiting.
  clock.advance(899ms);
  EXPECT_FALSE(allSilent.done());
  clock.advance(1ms);  // port 22 given up at 900 ms, then every pool port at once
  // Eight is port 22 plus the seven pool ports. The wait matters: a probe that starts after the
  // next advance would have its whole limit still ahead and the task would not finish.
  untilAsked(8);
  clock.advance(1200ms);
  EXPECT_EQ(finished(allSilent), "auto");

  // Port 2087 replies with an HTTP line, so an answer alone must not win; 8880 is the one pool
  // port with an SSH banner. Port 22 is still silent and costs its 900 ms again.
  route(2087, web);  // answers, but not SSH
  route(8880, ssh);
  auto found = KestrixApi::probeWorkingKestrixPort("93.184.216.34", "42");
  clock.advance(900ms);
  EXPECT_EQ(finished(found), "8880");
  // Takes any pool probe still waiting past its limit before the next part clears asked.
  clock.advance(1200ms);

  // Port-22-only services are never probed.
  asked.clear();
  // The last argument limits service 9 to port 22, so there is nothing to choose between.
  Task<void> only = KestrixApi::setKestrixPortDistribution("9", {}, true);
  finished(only);
  EXPECT_EQ(finished(KestrixApi::probeWorkingKestrixPort("93.184.216.34", "9")), std::nullopt);
  EXPECT_TRUE(asked.empty());
}

TEST_F(KestrixCallsTest, TheBannerProbeReadsTheFirstChunkAndClosesTheConnection) {
  BannerListener ssh("SSH-1.99-x\r\n");
  BannerListener almost("SSH2.0\r\n");
  route(22, ssh);
  route(23, almost);
  struct Case {
    int port;
    bool answers;
  };
  // "SSH-1.99-x" is accepted, "SSH2.0" lacks the hyphen after SSH, and port 24 has no listener and
  // is refused.
  for (const Case c : {Case{22, true}, Case{23, false}, Case{24, false}}) {
    EXPECT_EQ(finished(KestrixApi::_probeSshBannerOnce("93.184.216.34", c.port, 900ms)), c.answers)
        << c.port;
  }
  // One probe makes one connection, with no second try.
  EXPECT_EQ(ssh.accepted(), 1);

  // A listener that never speaks is given up at the limit.
  BannerListener silent("");
  route(25, silent);
  auto waiting = KestrixApi::_probeSshBannerOnce("93.184.216.34", 25, 900ms);
  // The clock moves only after the connection is accepted, so the limit ends the wait for a banner
  // and not the connect.
  ASSERT_TRUE(runMainLoopUntil([&] { return silent.accepted() == 1; }));
  clock.advance(900ms);
  EXPECT_FALSE(finished(waiting));
}

TEST_F(KestrixCallsTest, FeaturesAreAskedOnlyForAProperDeviceIdAndCarryThePinnedPort) {
  const std::string device = "0123456789abcdef0123456789abcdef";
  backend->on("GET", "/services/42/kestrix/features",
              FakeResponse::success({{"extra_port", true}, {"ports", {443}}}));
  // A device id is 32 lower-case hex digits. Upper case, 4 digits and 33 digits are each turned
  // down before any request is sent, as the zero count below confirms.
  for (const std::string& bad :
       std::vector<std::string>{"0123456789ABCDEF0123456789ABCDEF", "0123", device + "0"}) {
    EXPECT_EQ(await(KestrixApi::kestrixFeatures("42", bad)), std::nullopt) << bad;
  }
  EXPECT_EQ(backend->requestCount(), 0u);

  KestrixApi::setKestrixPortOverride("42", "8443");
  // The result is the data object as JSON text, not a parsed value.
  EXPECT_EQ(await(KestrixApi::kestrixFeatures("42", device)),
            R"({"extra_port":true,"ports":[443]})");
  const auto sent = backend->requests("/services/42/kestrix/features").at(0);
  EXPECT_EQ(sent.param("device_id"), device);
  EXPECT_EQ(sent.bearer(), kTokenA);
  EXPECT_EQ(sent.header("X-Quelvo-Capabilities"), "kestrix_extra_port");
  EXPECT_EQ(sent.header("X-Quelvo-Kestrix-Port"), "8443");

  const std::pair<const char*, FakeResponse> nothing[] = {
      {"data is a list", FakeResponse::success(json::array({1}))},
      {"over 16,384 characters", FakeResponse::success({{"blob", std::string(16'400, 'x')}})},
      {"refused", FakeResponse::refusal(403, "no")},
  };
  for (const auto& [what, answer] : nothing) {
    backend->on("GET", "/services/42/kestrix/features", answer);
    EXPECT_EQ(await(KestrixApi::kestrixFeatures("42", device)), std::nullopt) << what;
  }

  // The whole call is bounded to 1.5 s.
  backend->on("GET", "/services/42/kestrix/features", FakeResponse::hang());
  auto slow = KestrixApi::kestrixFeatures("42", device);
  // This is the fifth request to the path: one good reply, three useless ones and the hanging one.
  // It must have arrived before the clock moves, so that the limit cuts off a call in flight.
  ASSERT_TRUE(arrived("/services/42/kestrix/features", 5));
  clock.advance(1500ms);
  EXPECT_EQ(await(slow), std::nullopt);
}

TEST_F(KestrixCallsTest, NodeRevisionReadsTheNodeAndTellsProxyPagesFromApiErrors) {
  const char* path = "/services/42/kestrix/revision";
  backend->on("GET", path,
              FakeResponse::success({{"scope", "node"}, {"node", "n-7"}, {"host", ""}}));
  const auto read = await(KestrixApi::kestrixNodeRevision("42", {.fresh = true}));
  // An empty host is read as no host, while the node and the HTTP status are kept.
  EXPECT_EQ(read, (KestrixNodeRevision{std::nullopt, "n-7", 200}));
  const auto sent = backend->requests(path).at(0);
  EXPECT_EQ(sent.param("scope"), "node");
  EXPECT_EQ(sent.param("fresh"), "1");

  struct Case {
    const char* what;
    FakeResponse answer;
    KestrixNodeRevision expected;
  };
  // The status tells whether the API itself replied. An HTML 404 and a dropped connection leave it
  // empty, while a refusal from the API keeps its code, 404 or 502. A reply for another scope
  // keeps 200 but its node is ignored.
  const Case cases[] = {
      {"another scope",
       FakeResponse::success({{"scope", "service"}, {"node", "n-7"}}),
       {std::nullopt, std::nullopt, 200}},
      {"a proxy's 404 page", FakeResponse::text(404, "<html>not found</html>", "text/html"), {}},
      {"an API 404", FakeResponse::refusal(404, "no node"), {std::nullopt, std::nullopt, 404}},
      {"a server error", FakeResponse::refusal(502, "down"), {std::nullopt, std::nullopt, 502}},
      {"no reply", FakeResponse::closeEarly(), {}},
  };
  for (const auto& c : cases) {
    backend->on("GET", path, c.answer);
    EXPECT_EQ(await(KestrixApi::kestrixNodeRevision("42")), c.expected) << c.what;
  }
}

TEST_F(KestrixCallsTest, NodeRevisionRetriesOnceAfterA401AndAGoodRefresh) {
  const char* path = "/services/42/kestrix/revision";
  // The reply depends on the bearer, so success proves that the resend used the refreshed token.
  backend->on("GET", path, [](const FakeRequest& r) {
    return r.bearer() == kTokenB ? FakeResponse::success({{"scope", "node"}, {"node", "n-8"}})
                                 : FakeResponse::refusal(401, "expired");
  });
  EXPECT_EQ(await(KestrixApi::kestrixNodeRevision("42")).node, "n-8");
  EXPECT_EQ(refreshes, 1);

  backend->clearRequests();
  // The first part also met a 401, so the counter starts again from zero.
  deferred = 0;
  backend->on("GET", path, FakeResponse::refusal(401, "expired"));
  EXPECT_EQ(await(KestrixApi::kestrixNodeRevision("42")).status, 401);
  // The refresh works but the new token is refused as well: two requests, then the 401 is returned
  // instead of a loop.
  EXPECT_EQ(backend->requests(path).size(), 2u);
  EXPECT_EQ(deferred, 1) << "the resend carries no retry marker";

  refreshWorks = false;
  backend->clearRequests();
  EXPECT_EQ(await(KestrixApi::kestrixNodeRevision("42")).status, 401);
  // With no new token there is nothing to resend, so a single request goes out.
  EXPECT_EQ(backend->requests(path).size(), 1u);
}

TEST_F(KestrixCallsTest, ForgettingTheIdentityRunsEveryStepAndOnlyLogsAFailure) {
  std::vector<std::string> calls;
  auto& seams = KestrixApi::identitySeams();
  seams.forgetAlwaysOnOrOwe = [&](std::string owner) {
    calls.push_back("always-on:" + owner);
    return readyTask(true);
  };
  seams.invalidateProfileCache = [&] {
    calls.push_back("profiles");
    return readyTask();
  };
  // The co_return after the throw makes this lambda a coroutine, so the exception is stored in the
  // task and surfaces when it is awaited, not at the call.
  seams.forgetIdentity = [&](std::string owner) -> Task<void> {
    calls.push_back("identity:" + owner);
    throw std::runtime_error("keyring locked");
    co_return;
  };
  seams.settleAlwaysOnForgetDebt = [&](std::string owner) {
    calls.push_back("settle:" + owner);
    return readyTask();
  };
  LogCapture logs;
  // Must finish normally although the identity step throws. The log line names the type of the
  // exception.
  await(MyAPI::_forgetKestrixIdentity());
  EXPECT_EQ(calls, (std::vector<std::string>{"always-on:acc-1", "profiles", "identity:acc-1"}));
  EXPECT_TRUE(logs.contains("KESTRIX identity not forgotten: runtime_error"));

  calls.clear();
  MyAPI::_setAccessToken(std::nullopt);
  await(MyAPI::_forgetKestrixIdentity());
  // Signed out, the owner is empty: the always-on and profile steps still run, and the identity
  // step is skipped.
  EXPECT_EQ(calls, (std::vector<std::string>{"always-on:", "profiles"}));
  await(KestrixApi::settleKestrixAlwaysOnForgetDebt());
  EXPECT_EQ(calls.back(), "settle:");
}

}  // namespace
}  // namespace quelvo::testing
