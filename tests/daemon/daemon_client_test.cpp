/*
 * Tests the daemon client against a fake daemon on a local socket. A call connects, checks the
 * peer if it carries a secret, writes one JSON line and reads lines until one counts as the reply.
 * Failures on the way come back as a reply with a code and a message, not as an exception. Time
 * limits are tested by moving the fixture's fake clock, while await runs calls that finish by
 * themselves. DaemonSession sits on top and hands over logins and logouts one after the other.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "daemon_fixture.h"
#include "foundation/log.h"
#include "services/my_vpn/daemon_session.h"
#include "services/my_vpn/daemon_transport.h"

namespace quelvo {
namespace {

using fakes::DaemonAnswer;
using nlohmann::json;
using nlohmann::ordered_json;
using namespace std::chrono_literals;

class DaemonClientTest : public testing_support::DaemonFixture {};

TEST_F(DaemonClientTest, SendsOneRequestLinePerConnectionAndReadsTheReply) {
  auto status = await(DaemonClient::status());
  ASSERT_TRUE(status.ok()) << status.toString();
  EXPECT_EQ(status.dataMap()["state"], "disconnected");
  auto logout = await(DaemonClient::call("auth.logout", ordered_json::object()));
  EXPECT_TRUE(logout.ok());
  auto requests = daemon->requests();
  ASSERT_EQ(requests.size(), 2u);
  // The id is "1" both times, because each call has a connection to itself and needs no counter. A
  // status request leaves params out, while an empty object passed to call is sent as {}.
  EXPECT_EQ(requests[0].line, R"({"id":"1","method":"status"})");
  EXPECT_EQ(requests[1].line, R"({"id":"1","method":"auth.logout","params":{}})");
  EXPECT_NE(requests[0].connection, requests[1].connection);
}

TEST_F(DaemonClientTest, SkipsBlankArrayAndEventLinesButTakesAnEventCarryingItsId) {
  struct Case {
    const char* name;
    DaemonAnswer answer;
    std::string expectedState;
  };
  // The added lines go out ahead of the answer's own reply. In the first case the blanks, the
  // array, the number and the status event are passed over, and the object with the empty event
  // wins with "failed" before "connected" is read. In the last, the line has no id and ends in a
  // carriage return, and is still taken.
  const Case cases[] = {
      {"noise before the reply",
       DaemonAnswer::ok({{"state", "connected"}})
           .garbage("")
           .garbage("   ")
           .garbage("[1,2]")
           .garbage("42")
           .event({{"event", "status"}, {"data", {{"state", "connecting"}}}})
           .event({{"event", ""}, {"ok", true}, {"data", {{"state", "failed"}}}}),
       "failed"},  // an empty "event" is no event line: that object is the reply
      {"an event line with id 1 is the reply",
       DaemonAnswer::ok({{"state", "connected"}})
           .event({{"event", "status"},
                   {"id", "1"},
                   {"ok", true},
                   {"data", {{"state", "reconnecting"}}}}),
       "reconnecting"},
      {"a reply line ended by CRLF",
       DaemonAnswer::ok().garbage(R"({"ok":true,"data":{"state":"connected"}})"
                                  "\r"),
       "connected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    daemon->on("status", c.answer);
    auto reply = await(DaemonClient::status());
    ASSERT_TRUE(reply.ok()) << reply.toString();
    EXPECT_EQ(reply.dataMap()["state"], c.expectedState);
  }
}

TEST_F(DaemonClientTest, BrokenStreamsAreTransportFailures) {
  struct Case {
    const char* name;
    DaemonAnswer answer;
    std::string message;
  };
  // One byte over the cap, the smallest line that must be refused.
  const std::string longLine(kDaemonReplyLineCap + 1, 'x');
  // Valid JSON with matching brackets, so nothing but its depth is wrong. At a little over 200,000
  // bytes it stays well below the cap of 1,048,576, so the length check doesn't catch it first.
  const std::string deep =
      R"({"id":"1","ok":true,"data":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // In the first case a good reply follows the broken line and is not used: a line that isn't JSON
  // ends the call, unlike the noise that is skipped.
  const Case cases[] = {
      {"not JSON before a good reply", DaemonAnswer::ok().garbage("{oops"),
       "the daemon sent a line that is not JSON"},
      {"closed without a word", DaemonAnswer::closeEarly(),
       "the daemon closed the connection without answering status"},
      {"only events, then closed", DaemonAnswer::closeEarly().event({{"event", "status"}}),
       "the daemon closed the connection without answering status"},
      {"bytes that are not UTF-8", DaemonAnswer::garbageLine("{\"ok\":true,\"x\":\"\xff\xfe\"}"),
       "the daemon sent bytes that are not valid UTF-8"},
      {"a line beyond the cap", DaemonAnswer::garbageLine(longLine),
       "the daemon sent a line longer than 1048576 bytes"},
      {"data nested 100,000 deep", DaemonAnswer::garbageLine(deep),
       "the daemon sent a reply nested too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    daemon->on("status", c.answer);
    auto reply = await(DaemonClient::status());
    EXPECT_FALSE(reply.ok());
    // The code is the same for all these cases; only the message tells them apart.
    EXPECT_EQ(reply.code(), "daemon_transport");
    EXPECT_EQ(reply.message(), c.message);
  }
  // A large reply within the cap is read whole.
  const std::string big(kDaemonReplyLineCap - 100, 'y');
  // The 100 bytes left under the cap make room for the JSON around the text, since the cap applies
  // to the whole line.
  daemon->on("status", DaemonAnswer::ok(big));
  auto reply = await(DaemonClient::status());
  ASSERT_TRUE(reply.ok()) << reply.toString();
  EXPECT_EQ(reply.data().get<std::string>().size(), big.size());
}

TEST_F(DaemonClientTest, AMissingSocketIsNoDaemonAndIsLogged) {
  const std::string path = daemon->socketPath() + ".gone";
  // The spaces around the path must be dropped: the message and the log below name it without
  // them.
  setenv(kDaemonSocketEnv, ("  " + path + "  ").c_str(), 1);
  LogCapture log;
  auto reply = await(DaemonClient::status());
  EXPECT_EQ(reply.code(), "daemon_unavailable");
  EXPECT_EQ(reply.message(), "no QuelvoVPN daemon is listening on " + path);
  EXPECT_TRUE(log.contains("[daemon] not listening on " + path + ": "));
}

TEST_F(DaemonClientTest, ARefusedSocketIsPermissionDenied) {
  // The connector stands in for the system's refusal. The true flag marks it as a matter of
  // access, which gives permission_denied rather than daemon_unavailable. The system's text goes
  // to the log, and the reply's message names the socket.
  ScopedDaemonConnector refusing([](const std::string&, GCancellable*) {
    return readyTask(DaemonConnectOutcome{nullptr, true, "Permission denied"});
  });
  LogCapture log;
  auto reply = await(DaemonClient::status());
  EXPECT_EQ(reply.code(), "permission_denied");
  EXPECT_EQ(reply.message(), "this account may not open " + daemon->socketPath());
  EXPECT_TRUE(
      log.contains("[daemon] no access to " + daemon->socketPath() + ": Permission denied"));
  EXPECT_EQ(daemon->connectionCount(), 0u);
}

TEST_F(DaemonClientTest, AConnectThatHangsGivesUpAfterThreeSeconds) {
  Completer<DaemonConnectOutcome> hung;
  GCancellable* given = nullptr;
  ScopedDaemonConnector hanging([&](const std::string&, GCancellable* c) {
    // Takes a reference of its own, so the object can still be examined after the client has let
    // go of it. The unref at the end gives it back.
    given = G_CANCELLABLE(g_object_ref(c));
    return hung.future();
  });
  auto reply = DaemonClient::status();
  // Still waiting at 2,999 ms and given up at 3,000 ms, although the connector never answered.
  clock.advance(2999ms);
  EXPECT_FALSE(reply.done());
  clock.advance(1ms);
  ASSERT_TRUE(reply.done());
  EXPECT_EQ(reply.get().code(), "daemon_unavailable");
  ASSERT_NE(given, nullptr);
  EXPECT_TRUE(
      g_cancellable_is_cancelled(given));  // the connect attempt is abandoned, not left running
  // The late result arrives after the caller has its reply. Running the clock here lets the
  // abandoned attempt finish while the locals it refers to still exist.
  hung.complete(DaemonConnectOutcome{nullptr, false, "cancelled"});
  clock.runUntilIdle();
  g_object_unref(given);
}

TEST_F(DaemonClientTest, ASilentDaemonTimesOutAfterTheMethodsOwnLimit) {
  daemon->on("status", DaemonAnswer::silence());
  daemon->on("connect", DaemonAnswer::silence());
  auto status = DaemonClient::status();
  // The request has to arrive before the clock moves. If the client were still connecting, the
  // jump would run into the 3 s connect limit instead of the 10 s answer limit.
  waitForRequests("status", 1);
  clock.advance(9999ms);
  EXPECT_FALSE(status.done());
  clock.advance(1ms);
  ASSERT_TRUE(status.done());
  EXPECT_EQ(status.get().code(), "daemon_timeout");
  EXPECT_EQ(status.get().message(), "the daemon did not answer status within 10s");

  // Connect has a longer limit than status: it is still open at 59 s and ends at 60 s.
  auto connect = DaemonClient::connect({.configText = "x", .protocol = "wireguard"});
  waitForRequests("connect", 1);
  clock.advance(59s);
  EXPECT_FALSE(connect.done());
  clock.advance(1s);
  ASSERT_TRUE(connect.done());
  EXPECT_EQ(connect.get().message(), "the daemon did not answer connect within 60s");
}

TEST_F(DaemonClientTest, SecretsGoOnlyToATrustedPeer) {
  // On the default path the peer must be root; the connector stands in for the system socket.
  unsetenv(kDaemonSocketEnv);
  const std::string fakePath = daemon->socketPath();
  // Really connects, but to the fake daemon's socket, so the client believes it is on the default
  // path while the test can see what arrives.
  ScopedDaemonConnector toFake(
      [fakePath](const std::string&, GCancellable* c) { return connectDaemonSocket(fakePath, c); });
  // Reports user 1000 as the peer, which is not root and so must not be given a secret.
  ScopedDaemonPeerCredentials notRoot(
      [](GSocketConnection*) { return std::optional<uint32_t>(1000); });

  auto session = DaemonSession::overDaemonClient();
  auto login = session->update("access-secret", "refresh-secret", [] { return true; });
  EXPECT_FALSE(await(login));
  auto connect =
      await(DaemonClient::connect({.configText = "PrivateKey = k", .protocol = "wireguard"}));
  EXPECT_EQ(connect.code(), "daemon_unavailable");
  EXPECT_EQ(connect.message(),
            "no trusted QuelvoVPN daemon is listening on /run/quelvovpn/control.sock (it runs as "
            "user 1000)");
  // Waits for the fake daemon to notice both connections, one from the login and one from the
  // connect call. Only then does an empty request list mean that nothing was sent.
  EXPECT_TRUE(runMainLoopUntil([&] { return daemon->connectionCount() == 2; }));
  EXPECT_TRUE(daemon->requests().empty());  // connected twice, not a byte of either request
  EXPECT_FALSE(daemon->signedIn());

  // Calls without a secret still work, and a root peer gets the session.
  EXPECT_TRUE(await(DaemonClient::status()).ok());
  // Placed over the first override, so the same session object now sees user 0 and its login is
  // sent.
  ScopedDaemonPeerCredentials root([](GSocketConnection*) { return std::optional<uint32_t>(0); });
  EXPECT_TRUE(await(session->update("access-secret", "refresh-secret", [] { return true; })));
  EXPECT_TRUE(daemon->signedIn());
}

TEST_F(DaemonClientTest, OnAnOverriddenPathThePeerMayBeOurOwnUser) {
  // The fake daemon runs in this process, so its peer credentials are our own user.
  EXPECT_EQ(daemonSocketPeerUid(nullptr), std::nullopt);
  auto session = DaemonSession::overDaemonClient();
  EXPECT_TRUE(await(session->update("a", "r", [] { return true; })));
  EXPECT_EQ(daemon->session()["access_token"], "a");
  // Credentials that can't be read count as a refusal, even on the overridden path where the same
  // login had just worked.
  ScopedDaemonPeerCredentials unreadable(
      [](GSocketConnection*) { return std::optional<uint32_t>(); });
  EXPECT_FALSE(await(session->update("a", "r", [] { return true; })));
}

TEST_F(DaemonClientTest, SessionLoginThenLogoutReachTheDaemonInOrder) {
  daemon->on("auth.login", [](const fakes::DaemonRequest& r, fakes::FakeDaemon& d) {
    auto answer = d.defaultAnswer(r);
    answer.delay = 80ms;  // the logout must wait for this reply
    return answer;
  });
  auto session = DaemonSession::overDaemonClient();
  // Both updates start before either is awaited, so their order comes from the session and not
  // from the test. Empty tokens turn the second one into a logout.
  auto login = session->update(
      "a", "r", [] { return true; }, /*renewal=*/true);
  auto logout = session->update(std::nullopt, std::nullopt, [] { return true; });
  EXPECT_TRUE(await(login));
  EXPECT_TRUE(await(logout));
  const auto requests = daemon->requests();
  ASSERT_EQ(daemon->methods(), (std::vector<std::string>{"auth.login", "auth.logout"}));
  EXPECT_EQ(
      requests[0].line,
      R"({"id":"1","method":"auth.login","params":{"access_token":"a","refresh_token":"r","renewal":true}})");
  EXPECT_EQ(requests[1].line, R"({"id":"1","method":"auth.logout","params":{}})");
  // The reply to the login is held for 80 ms, so a gap at least that long shows that the logout
  // was sent after it. Sent earlier, it could be overtaken and leave the daemon signed in.
  EXPECT_GE(requests[1].at - requests[0].at, 80ms);
  EXPECT_FALSE(daemon->signedIn());
}

TEST_F(DaemonClientTest, WithoutADaemonEveryHandOverAnswersFalse) {
  // Nothing listens on this path, so the login and the logout both have to end with false instead
  // of throwing or staying open.
  setenv(kDaemonSocketEnv, (daemon->socketPath() + ".gone").c_str(), 1);
  auto session = DaemonSession::overDaemonClient();
  EXPECT_FALSE(await(session->update("a", "r", [] { return true; })));
  EXPECT_FALSE(await(session->update(std::nullopt, std::nullopt, [] { return true; })));
}

}  // namespace
}  // namespace quelvo
