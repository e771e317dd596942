/*
 * Drives a FakeDaemon over its Unix socket and checks both the replies on the wire and what the
 * object itself recorded. Requests are JSON lines built by `request`; they go out either on a
 * LineClient kept open for several exchanges or through `call`, which opens a connection for a
 * single request. Each test builds its own daemon, starts it and then scripts timings, refusals or
 * whole answers before sending the request they should affect. Where a test depends on a state
 * between two requests, it waits for that state to show instead of sleeping.
 */
#include "fakes/fake_daemon.h"

#include <glib/gstdio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/unsigned_jwt.h"
#include "line_client.h"

namespace quelvo::fakes {
namespace {

using selftest::LineClient;
using ::testing::ElementsAre;
using json = nlohmann::json;
using namespace std::chrono_literals;

// The id travels as text, so replies are matched against "1" and not 1. Without params the key is
// left out altogether, which the daemon's log reports as `hasParams` being false.
json request(int id, const std::string& method, std::optional<json> params = std::nullopt) {
  json r = {{"id", std::to_string(id)}, {"method", method}};
  if (params) r["params"] = *params;
  return r;
}

// One request on a fresh connection, as the app's daemon client sends it.
json call(const FakeDaemon& daemon, const std::string& method,
          std::optional<json> params = std::nullopt) {
  // The connection lasts for this one exchange and closes on return. A wait that runs out, or a
  // close without an answer, becomes a null value; the closeEarly check in the handlers test
  // relies on that.
  LineClient client(daemon.socketPath());
  client.send(request(1, method, std::move(params)));
  return client.readJson().value_or(json());
}

TEST(FakeDaemon, RunsAScriptedConnectStatusDisconnectSequence) {
  FakeDaemon daemon;
  daemon.start();
  daemon.setScript({.connectTime = 30ms, .disconnectTime = 10ms});
  // The connect request below names the service by id only; the name and location in the status
  // reply come from this record.
  daemon.setServiceInfo(
      "svc-7", {.name = "Amsterdam 1", .location = "Amsterdam", .endpoint = "203.0.113.7:51820"});

  // The command-line client's style: one connection, ids counting up.
  LineClient cli(daemon.socketPath());
  ASSERT_TRUE(cli.connected());
  cli.send(request(1, "status"));
  EXPECT_EQ((*cli.readJson())["data"]["state"], "disconnected");

  // With "wait" set the reply is held until the tunnel is up, so it already says "connected" and
  // the status request after it needs no polling.
  cli.send(request(2, "connect",
                   json{{"service", "svc-7"},
                        {"protocol", "wireguard"},
                        {"config_text", "[Interface]\n"},
                        {"wait", true}}));
  const auto connected = *cli.readJson();
  EXPECT_EQ(connected["id"], "2");
  EXPECT_EQ(connected["ok"], true);
  EXPECT_EQ(connected["data"]["state"], "connected");

  cli.send(request(3, "status"));
  const auto status = (*cli.readJson())["data"];
  EXPECT_EQ(status["state"], "connected");
  EXPECT_EQ(status["protocol"], "wireguard");
  EXPECT_EQ(status["service"], "svc-7");
  EXPECT_EQ(status["service_name"], "Amsterdam 1");
  EXPECT_EQ(status["location"], "Amsterdam");
  EXPECT_TRUE(status["since_unix"].is_number_integer());
  EXPECT_EQ(status["signed_in"], false);

  cli.send(request(4, "disconnect", json{{"source", "cli"}}));
  EXPECT_EQ((*cli.readJson())["ok"], true);
  cli.send(request(5, "status"));
  // Comparing the whole object shows that the protocol, service and since_unix fields went away
  // with the tunnel, not just that the state changed.
  EXPECT_EQ((*cli.readJson())["data"], (json{{"state", "disconnected"}, {"signed_in", false}}));
  // With no tunnel left, a second disconnect is an error and not a silent success.
  cli.send(request(6, "disconnect"));
  EXPECT_EQ((*cli.readJson())["error"]["code"], "not_running");

  // Every line is on record in order, exactly as sent.
  const auto log = daemon.requests();
  // Requests 1 to 6 sit at indexes 0 to 5, so log[3] below is the disconnect with id 4. The
  // assertion ends the test before a shorter log could be indexed.
  ASSERT_EQ(log.size(), 6u);
  // Objects of this JSON type keep their keys sorted, so building the same request again and
  // dumping it gives the very bytes that were sent.
  EXPECT_EQ(log[1].line, request(2, "connect",
                                 json{{"service", "svc-7"},
                                      {"protocol", "wireguard"},
                                      {"config_text", "[Interface]\n"},
                                      {"wait", true}})
                             .dump());
  EXPECT_FALSE(log[0].hasParams);
  EXPECT_EQ(log[3].params["source"], "cli");
  EXPECT_THAT(daemon.methods(),
              ElementsAre("status", "connect", "status", "disconnect", "status", "disconnect"));
  EXPECT_EQ(daemon.connectionCount(), 1u);
}

TEST(FakeDaemon, StreamsStatusEventsToSubscribers) {
  FakeDaemon daemon;
  daemon.start();
  daemon.setScript({.connectTime = 20ms});

  LineClient watcher(daemon.socketPath());
  // The reply to the subscription is a snapshot of the current state; events then follow on the
  // same connection.
  watcher.send(request(1, "events"));
  const auto first = *watcher.readJson();
  EXPECT_EQ(first["ok"], true);
  EXPECT_EQ(first["data"]["state"], "disconnected");
  // The connect goes out on another connection, so the subscriber has to be registered first or
  // the "connecting" event could be missed.
  ASSERT_TRUE(daemon.waitForSubscribers(1));

  // Without "wait" the reply comes at once and the tunnel comes up afterwards.
  const auto reply = call(daemon, "connect", json{{"service", "s1"}, {"protocol", "vless"}});
  EXPECT_EQ(reply["data"]["state"], "connecting");

  // The reply to connect went to the other client. This one sees both transitions as events, the
  // second after the scripted 20 ms.
  std::vector<std::string> states;
  for (int i = 0; i < 2; ++i) {
    const auto event = *watcher.readJson();
    EXPECT_EQ(event["event"], "status");
    EXPECT_EQ(event["data"]["protocol"], "vless");
    states.push_back(event["data"]["state"]);
  }
  EXPECT_THAT(states, ElementsAre("connecting", "connected"));

  // `emit` passes a hand-made event to the subscribers, while `setTunnel` changes the state and
  // produces the status event itself.
  daemon.emit({{"event", "custom"}, {"data", {{"x", 1}}}});
  EXPECT_EQ((*watcher.readJson())["event"], "custom");
  daemon.setTunnel("reconnecting", "vless", "s1");
  EXPECT_EQ((*watcher.readJson())["data"]["state"], "reconnecting");
}

TEST(FakeDaemon, MisbehavesAsScripted) {
  // One scripted answer and what a client should see of it. `eof` separates a daemon that hung up
  // from one that merely stays quiet.
  struct Case {
    const char* name;
    DaemonAnswer answer;
    std::vector<std::string> lines;  // what the client reads, JSON compared as JSON
    bool eof;
  };
  // The request has id "1". A raw answer without an id gets that one added, so {"ok":"true"}
  // arrives with "id":"1", while an answer that names "9" keeps it.
  const std::vector<Case> cases = {
      {"event line before the reply",
       DaemonAnswer::ok({{"state", "connected"}}).event({{"event", "status"}}),
       {R"({"event":"status"})", R"({"id":"1","ok":true,"data":{"state":"connected"}})"},
       false},
      {"garbage and a blank line first",
       DaemonAnswer::ok().garbage("not json").garbage(""),
       {"not json", "", R"({"id":"1","ok":true})"},
       false},
      {"ok that is not true",
       DaemonAnswer::raw({{"ok", "true"}}),
       {R"({"id":"1","ok":"true"})"},
       false},
      {"numeric code, null message",
       DaemonAnswer::error(7, nullptr),
       {R"({"id":"1","ok":false,"error":{"code":7,"message":null}})"},
       false},
      {"a reply that is not JSON", DaemonAnswer::garbageLine("}{"), {"}{"}, false},
      {"an event line that carries the id",
       DaemonAnswer::raw({{"event", "status"}, {"ok", true}}),
       {R"({"id":"1","event":"status","ok":true})"},
       false},
      {"another request's id is kept",
       DaemonAnswer::raw({{"id", "9"}, {"ok", true}}),
       {R"({"id":"9","ok":true})"},
       false},
      {"delayed reply", DaemonAnswer::ok().after(40ms), {R"({"id":"1","ok":true})"}, false},
      {"reply then close", DaemonAnswer::ok().thenClose(), {R"({"id":"1","ok":true})"}, true},
      {"close without a word", DaemonAnswer::closeEarly(), {}, true},
      {"silence", DaemonAnswer::silence(), {}, false},
  };
  // One daemon serves all the cases: `on` replaces the previous answer, and a new client per case
  // keeps a closed connection or unread lines from reaching the next.
  FakeDaemon daemon;
  daemon.start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    daemon.on("status", c.answer);
    LineClient client(daemon.socketPath());
    client.send(request(1, "status"));
    // Reads until 150 ms bring no line or the stream ends. The limit has to stay above the 40 ms
    // of the delayed reply, and it is also what ends the silent case.
    std::vector<std::string> got;
    while (auto line = client.readLine(150ms)) got.push_back(*line);
    ASSERT_EQ(got.size(), c.lines.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // Expected lines that do not parse, such as "}{" or the blank one, are compared as text. The
      // others are compared as JSON, so key order does not matter.
      const auto want = json::parse(c.lines[i], nullptr, false);
      if (want.is_discarded())
        EXPECT_EQ(got[i], c.lines[i]);
      else
        EXPECT_EQ(json::parse(got[i], nullptr, false), want);
    }
    EXPECT_EQ(client.atEof(), c.eof);
  }
}

TEST(FakeDaemon, RefusesWhatARealDaemonWouldRefuse) {
  struct Case {
    const char* name;
    TunnelScript script;
    // nullopt sends no params key at all, json::object() sends an empty one; both have to be
    // refused.
    std::optional<json> params;
    std::string code;
    // In this table a request refused outright leaves "disconnected", while an attempt that began
    // and then broke leaves "failed".
    std::string stateAfter;
  };
  const std::vector<Case> cases = {
      {"no parameters", {}, std::nullopt, "bad_request", "disconnected"},
      {"nothing to connect", {}, json::object(), "bad_request", "disconnected"},
      {"unknown protocol", {}, json{{"protocol", "nope"}}, "no_such_protocol", "disconnected"},
      {"protocol not offered",
       {},
       json{{"protocol", "quelvo-kestrix"}},
       "not_supported",
       "disconnected"},
      {"no session handed over",
       {.requireSession = true},
       json{{"protocol", "wireguard"}},
       "not_signed_in",
       "disconnected"},
      {"tunnel does not come up",
       {.failCode = "tunnel_failed"},
       json{{"protocol", "wireguard"}, {"wait", true}},
       "tunnel_failed",
       "failed"},
  };
  // A new daemon per case, so that neither a script nor a "failed" state carries over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDaemon daemon;
    daemon.start();
    daemon.setScript(c.script);
    const auto reply = call(daemon, "connect", c.params);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], c.code);
    EXPECT_EQ(daemon.state(), c.stateAfter);
  }

  FakeDaemon daemon;
  daemon.start();
  // Sets the state without a connect request, so that there is a tunnel whose stop can be refused.
  daemon.setTunnel("connected", "wireguard", "s1");
  daemon.setScript({.refuseStop = true});
  EXPECT_EQ(call(daemon, "disconnect", json{{"source", "app"}})["error"]["code"], "busy");
  EXPECT_EQ(daemon.state(), "connected");
  EXPECT_EQ(call(daemon, "frobnicate")["error"]["code"], "unknown_method");
  LineClient client(daemon.socketPath());
  // A bare literal could convert to either overload of `send`, so building a string picks the one
  // that sends text unchanged.
  client.send(std::string("{not json"));
  EXPECT_EQ((*client.readJson())["error"]["code"], "bad_request");
}

TEST(FakeDaemon, DisconnectOvertakesAConnectStillComingUp) {
  FakeDaemon daemon;
  daemon.start();
  daemon.setScript({.connectTime = 200ms});
  LineClient app(daemon.socketPath());
  app.send(request(1, "connect", json{{"protocol", "wireguard"}, {"wait", true}}));
  // The connect has no reply yet, so the state is the sign that the daemon has taken it up. The
  // 200 ms above leave room for the disconnect to arrive before the tunnel is up.
  ASSERT_TRUE(waitUntil([&] { return daemon.state() == "connecting"; }));
  EXPECT_EQ(call(daemon, "disconnect", json{{"source", "user"}})["ok"], true);
  // The held connect still gets an answer on its own connection, so a waiting client learns that
  // it was overtaken.
  EXPECT_EQ((*app.readJson())["error"]["code"], "cancelled");
  EXPECT_EQ(daemon.state(), "disconnected");
}

TEST(FakeDaemon, KeepsTheSessionAndRoutesItIsGiven) {
  FakeDaemon daemon;
  daemon.start();
  const auto access = makeUnsignedJwt("demo@quelvovpn.test", 3600);
  EXPECT_EQ(call(daemon, "auth.login",
                 json{{"access_token", ""}, {"refresh_token", "r"}})["error"]["code"],
            "bad_request");
  EXPECT_EQ(
      call(daemon, "auth.login", json{{"access_token", access}, {"refresh_token", "r"}})["ok"],
      true);
  EXPECT_TRUE(daemon.signedIn());
  // The login passed no separate email, so the one in the status comes out of the access token's
  // payload.
  EXPECT_EQ(call(daemon, "status")["data"]["email"], "demo@quelvovpn.test");
  EXPECT_EQ(call(daemon, "auth.logout", json::object())["ok"], true);
  EXPECT_FALSE(daemon.signedIn());

  call(daemon, "routes.add", json{{"destinations", {"10.0.0.0/8", "192.0.2.1"}}});
  call(daemon, "routes.add", json{{"destinations", {"192.0.2.1"}}, {"exclude", true}});
  call(daemon, "routes.remove", json{{"destinations", {"10.0.0.0/8"}}});
  EXPECT_EQ(call(daemon, "routes.list")["data"],
            (json{{{"destination", "192.0.2.1"}, {"exclude", true}}}));
  EXPECT_EQ(call(daemon, "routes.add", json::object())["error"]["code"], "bad_request");

  const auto protocols = call(daemon, "protocols.list")["data"];
  ASSERT_TRUE(protocols.is_array());
  EXPECT_EQ(protocols[1],
            (json{{"name", "wireguard"}, {"title", "WireGuard"}, {"available", true}}));
  EXPECT_EQ(call(daemon, "version")["data"]["protocol"], 1);
}

TEST(FakeDaemon, HandlersOverrideDecorateAndRestoreMethods) {
  FakeDaemon daemon;
  daemon.start();
  daemon.on("trial_state", DaemonAnswer::ok({{"active", false}}));
  EXPECT_EQ(call(daemon, "trial_state")["data"]["active"], false);

  // A handler can start from the normal answer and add to it. The event goes out ahead of the
  // reply and carries the same id, so a client that matches on the id alone would take it for the
  // reply.
  daemon.on("status", [](const DaemonRequest& r, FakeDaemon& d) {
    return d.defaultAnswer(r).event({{"event", "hello"}, {"id", r.idText()}});
  });
  LineClient client(daemon.socketPath());
  client.send(request(1, "status"));
  EXPECT_EQ((*client.readJson())["event"], "hello");
  EXPECT_EQ((*client.readJson())["data"]["state"], "disconnected");

  // `remove` makes the method unknown instead of falling back to the built-in answer;
  // `restoreDefault` is what brings that back.
  daemon.remove("status");
  EXPECT_EQ(call(daemon, "status")["error"]["code"], "unknown_method");
  daemon.restoreDefault("status");
  EXPECT_EQ(call(daemon, "status")["ok"], true);

  // Answers are used up one per request and the last one repeats: the first call meets a closed
  // connection, the second gets 2, and so does the third.
  daemon.onSequence("version", {DaemonAnswer::closeEarly(), DaemonAnswer::ok({{"protocol", 2}})});
  EXPECT_TRUE(call(daemon, "version").is_null());
  EXPECT_EQ(call(daemon, "version")["data"]["protocol"], 2);
  EXPECT_EQ(call(daemon, "version")["data"]["protocol"], 2);
}

TEST(FakeDaemon, SocketLivesInAShortPrivatePathWhileRunning) {
  std::string path;
  {
    // The inner scope destroys the daemon before the checks below, which expect the socket file to
    // be gone.
    FakeDaemon daemon;
    daemon.start();
    path = daemon.socketPath();
    // On Linux sun_path holds 108 bytes, which leaves 107 for the path once the terminating zero
    // is counted.
    EXPECT_LE(path.size(), 107u);
    EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
  }
  EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_FALSE(LineClient(path).connected());

  // 5 + 120 = 125 characters do not fit a socket address. Construction accepts the path; the error
  // comes from `start`.
  FakeDaemon tooLong({.socketPath = "/tmp/" + std::string(120, 'x')});
  EXPECT_THROW(tooLong.start(), std::runtime_error);
}

}  // namespace
}  // namespace quelvo::fakes
