// The LAN proxy over real sockets on loopback: the proxy binds 127.0.0.2 as the LAN address of an
// injected "eth0" (127.0.0.0/8), the test's client connects from 127.0.0.1, and targets listen on
// 127.0.0.3, which the test's vetting lets through where it must. Time is fake.
#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "foundation/scheduler.h"
#include "services/lan_proxy_hotspot_service/lan_proxy_hotspot_service.h"
#include "services/lan_proxy_hotspot_service/lan_proxy_vetting.h"
#include "services/my_vpn/watch/network_wake_watch.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLan = "127.0.0.2";
constexpr const char* kTargetHost = "127.0.0.3";

// One end of a TCP connection, read without blocking.
struct Peer {
  int fd = -1;
  std::string got;
  bool closed = false;
  // Takes ownership of the descriptor, which the destructor closes, so one descriptor must not be
  // given to two peers.
  explicit Peer(int fd) : fd(fd) {}
  ~Peer() {
    if (fd >= 0) ::close(fd);
  }
  // MSG_NOSIGNAL turns a write to a closed connection into a failed expectation instead of a
  // SIGPIPE that would end the whole test program. A failed ASSERT here leaves only this method,
  // and the test goes on.
  void send(std::string_view bytes) const {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Drains all that has arrived, so a single call can see both the last bytes and the close behind
  // them. Bytes read before the close stay in got.
  void pump() {
    char buffer[65536];
    while (!closed) {
      // The client's sockets are blocking, and a plain recv would stop the thread that also runs
      // the proxy's loop.
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        // A reset counts as a close just as an orderly end does, so tests need not care which of
        // the two the proxy causes.
        closed = true;
      } else {
        break;
      }
    }
  }
};

// Takes the port in host byte order; port 0 asks the system for a free one when the address is
// bound.
sockaddr_in addressOf(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

// A target: a listening socket whose accepted connections the test reads.
struct Target {
  // The listener must not block, because pump() accepts until accept4 fails and would otherwise
  // hang once the queue is empty.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  uint16_t port = 0;
  std::vector<std::unique_ptr<Peer>> accepted;
  Target() {
    sockaddr_in a = addressOf(kTargetHost, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(fd, 16), 0);
    // getsockname overwrites the address with the one really bound, which is how the port picked
    // for 0 is learned.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Target() { ::close(fd); }
  void pump() {
    // Takes every waiting connection, in order of arrival, so the index in accepted is the order
    // in which the proxy's connections were taken.
    for (int c; (c = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;)
      accepted.push_back(std::make_unique<Peer>(c));
    for (auto& p : accepted) p->pump();
  }
};

std::vector<NetworkInterface> loopbackLan(int prefix = 8) {
  return {{"eth0", {kLan}, true, false, false, {prefix}},
          {"wlan0", {"192.168.77.7"}, true, false, false, {24}}};
}

class LanProxyRelay : public ::testing::Test {
 protected:
  LanProxyRelay() {
    Prefs::resetForTest();
    NetworkWakeWatch::resetForTest();
    platform.interfaces->interfaces = loopbackLan();
    resetProxy([](LanProxyOptions&) {});
  }
  // The proxy's options hold lambdas that point at this fixture, so the proxy is reset and its
  // connections are waited for here, while the clock, platform and target still exist.
  ~LanProxyRelay() override {
    LanProxyHotspotService::resetForTest();
    peers.clear();
    // The closed connections' last reads end as cancelled on the loop.
    runMainLoopUntil([] { return LanProxyHotspotService::liveConnectionsForTest() == 0; }, 3s);
    NetworkWakeWatch::resetForTest();
    Prefs::resetForTest();
  }
  // Strict rules but for the target's loopback address, and the fake platform's interfaces.
  template <class F>
  void resetProxy(F adjust) {
    LanProxyOptions o;
    o.interfaces = [this] { return platform.interfaces->interfaces; };
    o.bindAddress = kLan;
    // No fixed port, so a port already in use on the machine cannot fail a test; connect() asks
    // boundPort() for the one in use.
    o.preferredPort = 0;
    // Knows two names and answers any other with an empty list. The host is taken by value so that
    // the coroutine's frame has its own copy.
    o.resolve = [this](std::string host, GCancellable*) -> Task<std::vector<std::string>> {
      names.push_back(host);
      if (host == "target.test") co_return std::vector<std::string>{kTargetHost};
      if (host == "loop.test") co_return std::vector<std::string>{"127.0.0.1"};
      co_return std::vector<std::string>{};
    };
    o.targetRefused = [](const std::string& a) {
      return a != kTargetHost && lanTargetAddressRefused(a, {kLan});
    };
    // Runs after the defaults are set, so a test changes only what it names. Each call starts from
    // fresh options, and changes from an earlier resetProxy are not kept.
    adjust(o);
    LanProxyHotspotService::resetForTest(std::move(o));
  }
  // The main loop must run for the task to finish. done() is checked again before get(), since the
  // wait can also end at its time limit; that counts as a failed start.
  bool start() {
    Task<bool> starting = LanProxyHotspotService::start();
    runMainLoopUntil([&] { return starting.done(); });
    return starting.done() && starting.get();
  }
  void stop() {
    Task<void> stopping = LanProxyHotspotService::stop();
    runMainLoopUntil([&] { return stopping.done(); });
  }
  // A blocking connect is fine on the one thread: the system completes it from the listen queue
  // before the proxy accepts. The reference stays valid as peers grows, because the vector moves
  // only the pointers.
  Peer& connect() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = addressOf(kLan, LanProxyHotspotService::boundPort());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    peers.push_back(std::make_unique<Peer>(fd));
    return *peers.back();
  }
  // Reads all sockets before each look at the condition, so a condition may use got, closed and
  // accepted directly without pumping.
  bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    return runMainLoopUntil(
        [&] {
          target.pump();
          for (auto& p : peers) p->pump();
          return done();
        },
        limit);
  }
  // For "it stays open": until the loop has nothing ready (the relay has read all that came, and
  // it closes a connection at once), then the peers read once more, so a close is seen by then.
  void settle() {
    ASSERT_TRUE(until([] { return !g_main_context_pending(nullptr); }));
    target.pump();
    for (auto& p : peers) p->pump();
  }
  std::string connectHead(const std::string& target) {
    return "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
  }
  // Null until the proxy has connected that many times, so a wait tests the pointer before it
  // reads through it.
  Peer* upstream(std::size_t i = 0) {
    return target.accepted.size() > i ? target.accepted[i].get() : nullptr;
  }

  // Declared first and so destroyed last: the other members can still rely on the fake scheduler
  // while they go away.
  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
  Target target;
  std::vector<std::unique_ptr<Peer>> peers;
  // Each name the default resolver was asked for, in order, so a test can also prove that a lookup
  // did not happen.
  std::vector<std::string> names;
};

TEST_F(LanProxyRelay, ConnectAnswersThenRelaysEarlyAndLaterBytesInOrderBothWays) {
  ASSERT_TRUE(start());
  Peer& tv = connect();
  const std::string port = std::to_string(target.port);
  tv.send(connectHead("target.test:" + port) + "early-");
  tv.send("while-connecting-");
  // 23 bytes are "early-" (6) and "while-connecting-" (17); "later" adds 5 for the 28 below. The
  // head itself is consumed by the proxy and must not be among them.
  ASSERT_TRUE(until([&] { return upstream() && upstream()->got.size() >= 23; }));
  EXPECT_EQ(tv.got, "HTTP/1.1 200 Connection Established\r\n\r\n");
  tv.send("later");
  ASSERT_TRUE(until([&] { return upstream()->got.size() >= 28; }));
  EXPECT_EQ(upstream()->got, "early-while-connecting-later");
  upstream()->send("answer");
  ASSERT_TRUE(until([&] { return tv.got.ends_with("answer"); }));
  EXPECT_EQ(names, std::vector<std::string>{"target.test"});
  // The upstream's end ends the client too.
  ::shutdown(upstream()->fd, SHUT_RDWR);
  EXPECT_TRUE(until([&] { return tv.closed; }));
  // The client's socket closing is not enough: the connection must also leave the count, which the
  // caps depend on.
  EXPECT_TRUE(until([] { return LanProxyHotspotService::connectionCount() == 0; }));
}

TEST_F(LanProxyRelay, AnAbsoluteRequestReachesTheTargetByteForByteAndAPathOnlyOneCloses) {
  ASSERT_TRUE(start());
  Peer& tv = connect();
  // The byte 0xFF and the body after the blank line show that the request is passed on as raw
  // bytes, neither decoded nor rebuilt.
  const std::string request = "GET http://target.test:" + std::to_string(target.port) +
                              "/a?b HTTP/1.1\r\nHost: target.test\r\nX-Odd: \xff\r\n\r\nbody";
  tv.send(request);
  ASSERT_TRUE(until([&] { return upstream() && upstream()->got.size() >= request.size(); }));
  EXPECT_EQ(upstream()->got, request);
  // Unlike CONNECT, a forwarded request gets no answer from the proxy itself; whatever the client
  // reads must come from the target.
  EXPECT_EQ(tv.got, "");

  Peer& pathOnly = connect();
  pathOnly.send("GET /index.html HTTP/1.1\r\nHost: target.test\r\n\r\n");
  EXPECT_TRUE(until([&] { return pathOnly.closed; }));
  EXPECT_EQ(pathOnly.got, "");
  // Still one connection: the Host header of the path-only request names a reachable target, but
  // is not used to find one.
  EXPECT_EQ(target.accepted.size(), 1u);
}

TEST_F(LanProxyRelay, AHeadOverTheLimitClosesAndOneAtTheLimitWaits) {
  ASSERT_TRUE(start());
  Peer& over = connect();
  Peer& atLimit = connect();
  // Neither text has a blank line, so both heads are unfinished: 20000 bytes pass the limit of
  // 16384, and exactly 16384 do not.
  over.send(std::string(20000, 'a'));
  atLimit.send(std::string(16384, 'a'));
  EXPECT_TRUE(until([&] { return over.closed; }));
  settle();
  EXPECT_FALSE(atLimit.closed);
  // Fake time: the head's 15 s end the waiting one, not a moment before.
  clock.advance(14999ms);
  // Fake time has not moved since the connection was accepted, so the deadline falls at exactly
  // 15000 ms: open at 14999, closed one later.
  settle();
  EXPECT_FALSE(atLimit.closed);
  clock.advance(1ms);
  EXPECT_TRUE(until([&] { return atLimit.closed; }));
}

TEST_F(LanProxyRelay, Socks5GreetsAndConnectsUnderTheSameRules) {
  ASSERT_TRUE(start());
  Peer& tv = connect();
  // The braces build the string from a list of bytes and keep the zeros; a literal turned into a
  // string would end at the first one. The bytes are version 5, one method offered, method 0 for
  // no authentication.
  tv.send(std::string{5, 1, 0});
  ASSERT_TRUE(until([&] { return tv.got.size() >= 2; }));
  EXPECT_EQ(tv.got, (std::string{5, 0}));
  std::string request{5, 1, 0, 1, 127, 0, 0, 3};
  // The port goes high byte first, as SOCKS5 wants it.
  request += static_cast<char>(target.port >> 8);
  request += static_cast<char>(target.port & 0xFF);
  // The payload travels right behind the request, before any reply, and must be held until the
  // target is connected.
  tv.send(request + "hello");
  ASSERT_TRUE(until([&] { return upstream() && upstream()->got == "hello"; }));
  // 12 bytes are the 2 of the greeting's answer and the 10 of the request's reply, so the reply
  // starts at offset 2.
  ASSERT_TRUE(until([&] { return tv.got.size() >= 12; }));
  EXPECT_EQ(tv.got.substr(2, 2), (std::string{5, 0}));

  // Greeting and request are sent in one piece, so most expected replies begin with the greeting's
  // 5, 0. The byte after the second 5 is the reason: 7 for an unsupported command, 2 for a
  // forbidden target, 5 for a refused connection.
  const struct {
    const char* name;
    std::string bytes;
    std::string reply;
  } refusals[] = {
      {"a password only", {5, 1, 2}, {5, '\xFF'}},
      {"bind", std::string{5, 1, 0, 5, 2, 0, 1, 1, 2, 3, 4, 0, 80}, {5, 0, 5, 7}},
      {"loopback", std::string{5, 1, 0, 5, 1, 0, 1, 127, 0, 0, 1, 0, 80}, {5, 0, 5, 2}},
      {"localhost",
       std::string{5, 1, 0, 5, 1, 0, 3, 9} + "localhost" + std::string{0, 80},
       {5, 0, 5, 2}},
      {"nothing listening", std::string{5, 1, 0, 5, 1, 0, 1, 127, 0, 0, 3, 0, 1}, {5, 0, 5, 5}},
  };
  for (const auto& r : refusals) {
    Peer& p = connect();
    p.send(r.bytes);
    EXPECT_TRUE(until([&] { return p.closed; })) << r.name;
    EXPECT_EQ(p.got.substr(0, r.reply.size()), r.reply) << r.name;
  }
}

TEST_F(LanProxyRelay, RefusesLoopbackLinkLocalOwnAndLocalhostTargets) {
  resetProxy([](LanProxyOptions& o) { o.targetRefused = nullptr; });  // the strict default
  ASSERT_TRUE(start());
  const std::string port = std::to_string(target.port);
  // Covers literals, IPv6 and mapped forms, the proxy's own address and a name. loop.test looks
  // harmless and only its looked-up address is loopback, so vetting has to happen after the lookup
  // as well.
  for (const std::string& t :
       {"127.0.0.1:" + port, "localhost:" + port, "0.0.0.0:" + port,
        std::string("169.254.169.254:80"), "[::1]:" + port, "[::ffff:127.0.0.1]:" + port,
        std::string(kLan) + ":" + port, "loop.test:" + port, "127.0.0.3:" + port}) {
    Peer& p = connect();
    p.send(connectHead(t));
    EXPECT_TRUE(until([&] { return p.closed; })) << t;
    // A refused CONNECT is closed without an HTTP answer, where SOCKS would send a reason.
    EXPECT_EQ(p.got, "") << t;
  }
  EXPECT_TRUE(target.accepted.empty());
  EXPECT_EQ(names, std::vector<std::string>{"loop.test"});  // localhost is never looked up
}

TEST_F(LanProxyRelay, RefusesPeersOutsideTheNetworkAndConnectionsOverACap) {
  platform.interfaces->interfaces = loopbackLan(32);
  ASSERT_TRUE(start());
  Peer& stranger = connect();
  EXPECT_TRUE(until([&] { return stranger.closed; }));
  stop();

  platform.interfaces->interfaces = loopbackLan(8);
  // The total of 3 has room for the third connection, so its refusal must come from one of the two
  // caps of 2.
  resetProxy([](LanProxyOptions& o) { o.caps = {.total = 3, .perPeer = 2, .waitingForHead = 2}; });
  ASSERT_TRUE(start());
  Peer& first = connect();
  Peer& second = connect();
  Peer& third = connect();  // a third of the same peer, and a third waiting
  EXPECT_TRUE(until([&] { return third.closed; }));
  settle();
  EXPECT_FALSE(first.closed);
  EXPECT_FALSE(second.closed);
  EXPECT_EQ(LanProxyHotspotService::connectionCount(), 2);
}

TEST_F(LanProxyRelay, ARelayIdleInBothDirectionsForFiveMinutesCloses) {
  ASSERT_TRUE(start());
  Peer& tv = connect();
  tv.send(connectHead("target.test:" + std::to_string(target.port)));
  ASSERT_TRUE(until([&] { return upstream() && !tv.got.empty(); }));
  clock.advance(200s);
  upstream()->send("x");
  ASSERT_TRUE(until([&] { return tv.got.ends_with("x"); }));
  // The byte at 200 s restarts the count: this stands at 499 s in all but 299 s of silence.
  // Without the restart the relay would have closed at 300 s. One direction's traffic is enough.
  clock.advance(299s);
  settle();
  EXPECT_FALSE(tv.closed);
  clock.advance(1s);
  EXPECT_TRUE(until([&] { return tv.closed && upstream()->closed; }));
}

TEST_F(LanProxyRelay, ALookupThatOutlastsTheConnectTimeCloses) {
  std::shared_ptr<Completer<std::vector<std::string>>> held;
  resetProxy([&](LanProxyOptions& o) {
    o.resolve = [&held](std::string, GCancellable*) {
      held = std::make_shared<Completer<std::vector<std::string>>>();
      return held->future();
    };
  });
  ASSERT_TRUE(start());
  Peer& tv = connect();
  tv.send(connectHead("slow.test:443"));
  ASSERT_TRUE(until([&] { return held != nullptr; }));
  clock.advance(10s);
  // The late answer is a permitted target that is listening, so an empty accepted list shows that
  // it is dropped and not connected to.
  held->complete({kTargetHost});
  EXPECT_TRUE(until([&] { return tv.closed; }));
  EXPECT_TRUE(target.accepted.empty());
}

TEST_F(LanProxyRelay, StopClosesRunningConnectionsAndASecondStartKeepsTheListener) {
  ASSERT_TRUE(start());
  const uint16_t port = LanProxyHotspotService::boundPort();
  EXPECT_TRUE(start());
  EXPECT_EQ(LanProxyHotspotService::boundPort(), port);
  EXPECT_EQ(LanProxyHotspotService::proxyAddress(), std::string(kLan) + ":" + std::to_string(port));
  EXPECT_EQ(Prefs::current()->getBool(kLanProxyEnabledPreference), std::optional<bool>(true));
  EXPECT_EQ(Prefs::current()->getInt(kLanProxyPortPreference), std::optional<int64_t>(port));
  Peer& tv = connect();
  tv.send(connectHead("target.test:" + std::to_string(target.port)));
  ASSERT_TRUE(until([&] { return upstream() && !tv.got.empty(); }));
  stop();
  EXPECT_FALSE(LanProxyHotspotService::running());
  EXPECT_TRUE(until([&] { return tv.closed && upstream()->closed; }));
  EXPECT_EQ(Prefs::current()->getBool(kLanProxyEnabledPreference), std::optional<bool>(false));
  // A new connection to the old port must fail, which shows that the listener is gone and not
  // merely the running relays.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = addressOf(kLan, port);
  EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(fd);
}

TEST_F(LanProxyRelay, StopsWhenANetworkChangeTakesItsAddressAway) {
  NetworkWakeWatch::start();
  // This tick passes with the first interfaces still in place, so the next one is the tick that
  // meets the change.
  clock.advance(kNetworkWakeTick);
  ASSERT_TRUE(start());
  Peer& tv = connect();
  ASSERT_TRUE(until([] { return LanProxyHotspotService::connectionCount() == 1; }));
  platform.interfaces->interfaces = {{"wlan0", {"192.168.78.8"}, true, false, false, {24}}};
  clock.advance(kNetworkWakeTick);
  EXPECT_TRUE(until([&] { return !LanProxyHotspotService::running() && tv.closed; }));
}

TEST_F(LanProxyRelay, NeverBindsWithoutALanAddressAndPrefersPort8080) {
  resetProxy([](LanProxyOptions& o) {
    o.bindAddress.reset();
    o.preferredPort = kLanProxyPort;
  });
  platform.interfaces->interfaces = {{"tun0", {"10.8.0.2"}, true, false, true, {24}},
                                     {"docker0", {"172.17.0.1"}, true, false, false, {16}},
                                     {"eth0", {"172.32.0.5"}, true, false, false, {24}}};
  EXPECT_FALSE(start());
  EXPECT_FALSE(LanProxyHotspotService::running());
  // An address is shown even though nothing listens: the first interface's, with the preferred
  // port.
  EXPECT_EQ(LanProxyHotspotService::proxyAddress(), "10.8.0.2:8080");

  // With 8080 taken on the address, the system picks a port on the same address.
  platform.interfaces->interfaces = loopbackLan();
  const int busy = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = addressOf(kLan, kLanProxyPort);
  // Another program may already hold the port. Then this bind fails, and the check for a different
  // port is skipped.
  const bool taken =
      ::bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(busy, 1) == 0;
  resetProxy([](LanProxyOptions& o) { o.preferredPort = kLanProxyPort; });
  ASSERT_TRUE(start());
  if (taken) {
    EXPECT_NE(LanProxyHotspotService::boundPort(), kLanProxyPort);
  }
  EXPECT_EQ(LanProxyHotspotService::proxyAddress(),
            std::string(kLan) + ":" + std::to_string(LanProxyHotspotService::boundPort()));
  ::close(busy);
}

}  // namespace
}  // namespace quelvo
