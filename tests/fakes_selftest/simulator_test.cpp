// The simulator program as a user runs it: both kinds of client sign in, list the services and
// bring a tunnel up and down against its seed.
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>

#include "curl_client.h"
#include "fakes/unsigned_jwt.h"
#include "fakes/wait.h"
#include "line_client.h"
#include "quelvo_build_paths.h"

namespace quelvo::fakes {
namespace {

using json = nlohmann::json;
using selftest::curlSend;
using selftest::LineClient;
using namespace std::chrono_literals;

constexpr auto kStartLimit = 10s;  // process start-up, outside any clock under test

// Runs the simulator for the length of one test. The constructor returns once the environment file
// exists or the start limit has passed, so a test first checks that a variable it needs is not
// empty.
class Simulator {
 public:
  Simulator() {
    gchar* made = g_dir_make_tmp("quelvo-simtest-XXXXXX", nullptr);
    dir_ = made ? made : "";
    g_free(made);
    runtime_ = dir_ + "/run";
    // Mode 0700 keeps the runtime directory to this user. Each instance gets its own, so
    // simulators running side by side do not meet on one socket.
    g_mkdir(runtime_.c_str(), 0700);
    const std::string envFile = dir_ + "/sim.env";
    const std::string bin = std::string(QUELVO_BINARY_DIR) + "/bin/quelvo-sim";
    const gchar* argv[] = {bin.c_str(), "--env-file", envFile.c_str(), nullptr};
    // g_environ_setenv may reallocate the array, so only the returned pointer is valid afterwards;
    // it is freed once the child has its copy.
    gchar** envp = g_environ_setenv(g_get_environ(), "XDG_RUNTIME_DIR", runtime_.c_str(), TRUE);
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for waitpid in `stop`. Standard output is
    // dropped, while standard error still goes to the test's own.
    g_spawn_async(
        nullptr, const_cast<gchar**>(argv), envp,
        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL),
        [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); },  // never outlive a crashed test
        nullptr, &pid_, nullptr);
    g_strfreev(envp);
    // The file's appearance is the sign that the simulator is ready. The step function sleeps 10
    // ms between checks.
    waitUntil([&] { return g_file_test(envFile.c_str(), G_FILE_TEST_EXISTS); }, kStartLimit,
              [] { g_usleep(10000); });
    std::ifstream in(envFile);
    for (std::string line; std::getline(in, line);) {
      // Splits at the first '=' only, so a line KEY=a=b gives the value "a=b". Lines without one
      // are skipped.
      const auto eq = line.find('=');
      if (eq != std::string::npos) env_[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }

  // Stops it as the run script does and answers its exit status.
  int stop() {
    // Covers a failed spawn and a repeated call, such as the destructor's after a test has stopped
    // the simulator itself. kill with pid 0 would signal the whole process group of the test.
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    // Death by a signal also answers -1, so 0 means that the simulator handled SIGTERM and exited
    // by itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The process is stopped first, since g_rmdir removes only empty directories and the runtime
  // directory holds the socket while the simulator runs.
  ~Simulator() {
    stop();
    g_remove((dir_ + "/sim.env").c_str());
    g_rmdir(runtime_.c_str());
    g_rmdir(dir_.c_str());
  }

  // A variable that was not written reads as an empty string, the same as one written empty.
  std::string env(const std::string& key) const {
    auto it = env_.find(key);
    return it == env_.end() ? std::string() : it->second;
  }
  std::string firstApiBase() const {
    const auto all = env("QUELVO_API_BASES");
    // With no comma `find` gives npos and the whole text is returned, so a single base works as
    // well as a list.
    return all.substr(0, all.find(','));
  }
  const std::string& runtimeDir() const { return runtime_; }

 private:
  GPid pid_ = 0;
  std::string dir_, runtime_;
  std::map<std::string, std::string> env_;
};

std::string decodeBase64(const std::string& text) {
  gsize len = 0;
  guchar* raw = g_base64_decode(text.c_str(), &len);
  // The length comes from the decoder, so a zero byte in the data would not cut the result short.
  std::string out(reinterpret_cast<const char*>(raw), len);
  g_free(raw);
  return out;
}

// Follows one session from sign-in to sign-out: the tokens from the HTTP API are handed to the
// daemon socket, and the service connected there is one the API listed. The steps build on each
// other, so their order matters.
TEST(Simulator, CommandLineStyleClientSignsInListsServicesAndConnects) {
  Simulator sim;
  ASSERT_FALSE(sim.env("QUELVOVPN_API_BASES").empty())
      << "the simulator did not write its environment";
  // rfind with position 0 can match only at the start, so this reads "begins with". It shows that
  // the simulator put its socket under the runtime directory it was given.
  EXPECT_EQ(sim.env("QUELVOVPN_SOCKET").rfind(sim.runtimeDir() + "/", 0), 0u);
  const auto bases = sim.env("QUELVO_API_BASES");
  // One comma means two bases.
  EXPECT_EQ(std::count(bases.begin(), bases.end(), ','), 1);
  const auto cliBases = sim.env("QUELVOVPN_API_BASES");
  // The first base serves the requests below, and the health check tries the second, so both have
  // to answer. These bases come without "/api", which the test adds; those in QUELVO_API_BASES
  // already include it.
  const auto api = cliBases.substr(0, cliBases.find(','));
  EXPECT_EQ(curlSend({.url = cliBases.substr(cliBases.find(',') + 1) + "/api/health"}).status, 200);

  EXPECT_EQ(curlSend({.method = "POST",
                      .url = api + "/api/sign-in",
                      .body = R"({"email":"demo@quelvovpn.test","password":"wrong"})"})
                .status,
            401);
  const auto signIn =
      curlSend({.method = "POST",
                .url = api + "/api/sign-in",
                .headers = {"Content-Type: application/json"},
                .body = R"({"email":"demo@quelvovpn.test","password":"demo1234"})"});
  ASSERT_EQ(signIn.status, 200);
  const auto access = json::parse(signIn.body)["data"]["token"].get<std::string>();
  // An unreadable token becomes a null value here, so the comparison fails without an empty
  // optional being read.
  EXPECT_EQ(jwtPayload(access).value_or(json())["email"], "demo@quelvovpn.test");
  const auto cookies = signIn.headerValues("Set-Cookie");
  ASSERT_EQ(cookies.size(), 1u);
  // Drops the cookie's attributes and keeps name=value, which can go back unchanged as a Cookie
  // header.
  const auto refresh = cookies[0].substr(0, cookies[0].find(';'));  // "refresh_token=..."

  // The same address is asked without and with the bearer token, so the 401 is down to the missing
  // token and not to the path.
  EXPECT_EQ(curlSend({.url = api + "/api/services/active"}).status, 401);
  const auto listed = curlSend(
      {.url = api + "/api/services/active", .headers = {"Authorization: Bearer " + access}});
  ASSERT_EQ(listed.status, 200);
  const auto services = json::parse(listed.body)["data"];
  ASSERT_GE(services.size(), 3u);
  // Sets count distinct values: three services under one flag would pass the size check above but
  // not the one on countries.
  std::set<std::string> countries, protocols;
  for (const auto& s : services) {
    countries.insert(s["flag"].get<std::string>());
    for (const auto& p : s["protocols"]) protocols.insert(p["id"].get<std::string>());
  }
  EXPECT_GE(countries.size(), 3u);
  EXPECT_TRUE(protocols.count("wireguard") && protocols.count("vless"));
  const auto& first = services[0];
  // Relies on the order in the seed: the first service's protocol 0 carries the WireGuard profile
  // and protocol 1 the vless address, both in base64.
  const auto profile =
      decodeBase64(first["protocols"][0]["artefacts"]["peer_conf"].get<std::string>());
  EXPECT_NE(profile.find("[Interface]"), std::string::npos);
  EXPECT_EQ(decodeBase64(first["protocols"][1]["artefacts"]["client_url_txt"].get<std::string>())
                .rfind("vless://", 0),
            0u);

  // Renewal works from the cookie alone, with no bearer token.
  const auto renewed = curlSend(
      {.method = "POST", .url = api + "/api/refresh-token", .headers = {"Cookie: " + refresh}});
  ASSERT_EQ(renewed.status, 200);
  EXPECT_FALSE(json::parse(renewed.body)["data"]["access_token"].get<std::string>().empty());

  // The daemon side: one connection, ids counting up, as the command-line client does it.
  LineClient daemon(sim.env("QUELVOVPN_SOCKET"));
  ASSERT_TRUE(daemon.connected());
  // "refresh_token=" is 14 characters long, so substr(14) leaves the bare token: the daemon takes
  // the value where the HTTP API takes the whole cookie.
  daemon.send(json{{"id", "1"},
                   {"method", "auth.login"},
                   {"params",
                    {{"access_token", access},
                     {"refresh_token", refresh.substr(14)},
                     {"login_method", "password"}}}});
  EXPECT_EQ((*daemon.readJson())["ok"], true);
  daemon.send(json{{"id", "2"},
                   {"method", "connect"},
                   {"params",
                    {{"service", first["id"]},
                     {"protocol", "wireguard"},
                     {"config_text", profile},
                     {"wait", true}}}});
  const auto up = *daemon.readJson();
  EXPECT_EQ(up["id"], "2");
  EXPECT_EQ(up["data"]["state"], "connected");
  // The connect request sent only the service id. A location equal to the one listed over HTTP
  // shows that the daemon and the API work from the same services.
  EXPECT_EQ(up["data"]["location"], first["location"]);
  EXPECT_EQ(up["data"]["email"], "demo@quelvovpn.test");
  daemon.send(json{{"id", "3"}, {"method", "disconnect"}});
  EXPECT_EQ((*daemon.readJson())["ok"], true);
  daemon.send(json{{"id", "4"}, {"method", "status"}});
  EXPECT_EQ((*daemon.readJson())["data"]["state"], "disconnected");

  // Signing out ends the session: its tokens no longer open anything.
  EXPECT_EQ(curlSend({.method = "POST",
                      .url = api + "/api/logout",
                      .headers = {"Authorization: Bearer " + access, "Cookie: " + refresh}})
                .status,
            200);
  // Both tokens worked earlier in this test, so the two 401 answers come from the sign-out and not
  // from a malformed token.
  EXPECT_EQ(
      curlSend({.url = api + "/api/account/info", .headers = {"Authorization: Bearer " + access}})
          .status,
      401);
  EXPECT_EQ(
      curlSend(
          {.method = "POST", .url = api + "/api/refresh-token", .headers = {"Cookie: " + refresh}})
          .status,
      401);

  // Stopped here and not left to the destructor, because the exit status and the removal of the
  // socket are part of what is tested.
  EXPECT_EQ(sim.stop(), 0);
  EXPECT_FALSE(g_file_test(sim.env("QUELVOVPN_SOCKET").c_str(), G_FILE_TEST_EXISTS));
}

// The app's way: libsoup and GIO on the default main context, nothing blocking.
struct AppClient {
  // One session serves all requests of a client and is released with it.
  SoupSession* session = soup_session_new();
  ~AppClient() { g_object_unref(session); }

  std::pair<unsigned, json> http(const char* method, const std::string& url,
                                 const std::string& bearer = {}, const std::string& body = {}) {
    SoupMessage* msg = soup_message_new(method, url.c_str());
    if (!bearer.empty())
      soup_message_headers_append(soup_message_get_request_headers(msg), "Authorization",
                                  ("Bearer " + bearer).c_str());
    if (!body.empty()) {
      GBytes* bytes = g_bytes_new(body.data(), body.size());
      soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
      g_bytes_unref(bytes);
    }
    // The callback is a plain function pointer and cannot capture, so it writes through a pointer
    // to this local. The function therefore has to wait for `done` before it returns.
    struct Out {
      bool done = false;
      std::string text;
    } out;
    soup_session_send_and_read_async(
        session, msg, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
          auto* o = static_cast<Out*>(data);
          // A failed request gives no bytes and leaves the text empty, but `done` is set either
          // way so that the wait ends.
          if (GBytes* b = soup_session_send_and_read_finish(SOUP_SESSION(src), res, nullptr)) {
            gsize len = 0;
            const auto* p = static_cast<const char*>(g_bytes_get_data(b, &len));
            o->text.assign(p, len);
            g_bytes_unref(b);
          }
          o->done = true;
        },
        &out);
    waitUntil([&] { return out.done; });
    const unsigned status = soup_message_get_status(msg);
    g_object_unref(msg);
    // A body that is empty or not JSON comes back as a discarded value instead of throwing, so
    // callers can still check the status.
    return {status, json::parse(out.text, nullptr, false)};
  }

  // One request per connection with id "1", the reply read line by line (event lines skipped).
  json daemonCall(const std::string& socket, const json& request) {
    // Shared by the connect and read callbacks through its address, so it has to live until the
    // last of them has run.
    struct State {
      GSocketConnection* conn = nullptr;
      GDataInputStream* in = nullptr;
      json reply;
      bool done = false;
    } st;
    GSocketClient* client = g_socket_client_new();
    GSocketAddress* addr = g_unix_socket_address_new(socket.c_str());
    g_socket_client_connect_async(
        client, G_SOCKET_CONNECTABLE(addr), nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
          static_cast<State*>(data)->conn =
              g_socket_client_connect_finish(G_SOCKET_CLIENT(src), res, nullptr);
          // A failed connect sets `done`, as otherwise neither half of the wait condition below
          // would ever hold. The reply then stays null.
          if (!static_cast<State*>(data)->conn) static_cast<State*>(data)->done = true;
        },
        &st);
    waitUntil([&] { return st.conn || st.done; });
    if (st.conn) {
      const std::string line = request.dump() + "\n";
      g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(st.conn)), line.data(),
                                line.size(), nullptr, nullptr, nullptr);
      st.in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(st.conn)));
      // The callback passes itself on to read the next line. A lambda without captures may name a
      // static variable but not an ordinary local, and it needs to be without captures to serve as
      // a C callback.
      static GAsyncReadyCallback onLine = [](GObject*, GAsyncResult* res, gpointer data) {
        auto* s = static_cast<State*>(data);
        char* text = g_data_input_stream_read_line_finish(s->in, res, nullptr, nullptr);
        // No text means end of stream or a read error; the wait ends and the reply stays null.
        if (!text) {
          s->done = true;
          return;
        }
        auto value = json::parse(text, nullptr, false);
        g_free(text);
        // An event is skipped only if it does not carry the request's id: {"event":"status"} leads
        // to another read, while {"id":"1","event":"status"} is taken as the reply.
        if (value.is_object() && value.contains("event") && value.value("id", "") != "1") {
          g_data_input_stream_read_line_async(s->in, G_PRIORITY_DEFAULT, nullptr, onLine, s);
          return;
        }
        s->reply = value;
        s->done = true;
      };
      g_data_input_stream_read_line_async(st.in, G_PRIORITY_DEFAULT, nullptr, onLine, &st);
      waitUntil([&] { return st.done; });
      g_object_unref(st.in);
      g_object_unref(st.conn);
    }
    g_object_unref(addr);
    g_object_unref(client);
    return st.reply;
  }
};

// Covers the same ground as the command-line test, but takes the refresh token from the sign-in
// body and opens a new daemon connection for every call.
TEST(Simulator, AppStyleClientSignsInListsServicesAndConnects) {
  Simulator sim;
  const auto base = sim.firstApiBase();
  ASSERT_FALSE(base.empty());
  AppClient app;

  EXPECT_EQ(app.http("GET", base + "/health").second["status"], "success");
  const auto [signInStatus, signIn] = app.http(
      "POST", base + "/sign-in", {}, R"({"email":"demo@quelvovpn.test","password":"demo1234"})");
  ASSERT_EQ(signInStatus, 200u);
  const auto token = signIn["data"]["token"].get<std::string>();
  EXPECT_FALSE(signIn["data"]["refresh_token"].get<std::string>().empty());

  const auto [infoStatus, info] = app.http("GET", base + "/account/info", token);
  EXPECT_EQ(infoStatus, 200u);
  EXPECT_EQ(info["data"]["email"], "demo@quelvovpn.test");
  const auto [servicesStatus, services] =
      app.http("GET", base + "/services/active?view=summary", token);
  ASSERT_EQ(servicesStatus, 200u);
  // The query asks for the summary view, and the reply has to say that its list is complete.
  EXPECT_EQ(services["summary_partial"], false);
  ASSERT_FALSE(services["data"].empty());
  EXPECT_FALSE(app.http("GET", base + "/packages/full-list").second["data"].empty());
  const auto site = sim.env("QUELVO_SITE_BASES");
  EXPECT_EQ(
      app.http("GET", site.substr(0, site.find(',')) + "/site.webmanifest").second["short_name"],
      "QuelvoVPN");

  const auto socket = sim.env("QUELVOVPN_SOCKET");
  // Uses the second service and vless, where the command-line test uses the first service and
  // WireGuard.
  const auto vless = services["data"][1];
  // This connection closes before the next call, so the session, and later the tunnel, have to
  // belong to the daemon and not to a connection.
  EXPECT_EQ(app.daemonCall(socket, {{"id", "1"},
                                    {"method", "auth.login"},
                                    {"params",
                                     {{"access_token", token},
                                      {"refresh_token", signIn["data"]["refresh_token"]}}}})["ok"],
            true);
  // Waiting for the tunnel makes the status check that follows independent of timing.
  const auto up = app.daemonCall(
      socket,
      {{"id", "1"},
       {"method", "connect"},
       {"params",
        {{"service", vless["id"]}, {"protocol", "vless"}, {"config_text", "{}"}, {"wait", true}}}});
  EXPECT_EQ(up["ok"], true);
  EXPECT_EQ(app.daemonCall(socket, {{"id", "1"}, {"method", "status"}})["data"]["protocol"],
            "vless");
  EXPECT_EQ(
      app.daemonCall(
          socket, {{"id", "1"}, {"method", "disconnect"}, {"params", {{"source", "user"}}}})["ok"],
      true);
  EXPECT_EQ(app.daemonCall(socket, {{"id", "1"}, {"method", "status"}})["data"]["state"],
            "disconnected");
}

TEST(Simulator, SmartDnsBindsAnAccountWithAServiceAndRefusesOneWithout) {
  Simulator sim;
  const auto bases = sim.env("QUELVOVPN_API_BASES");
  const auto api = bases.substr(0, bases.find(',')) + "/api";
  // Signs in and binds with the fresh token. The sign-in is checked on its own, with the account
  // named, so a refusal of the binding cannot be mistaken for a failed login.
  const auto bind = [&](const char* email, const char* password) {
    const auto signIn = curlSend({.method = "POST",
                                  .url = api + "/sign-in",
                                  .headers = {"Content-Type: application/json"},
                                  .body = json{{"email", email}, {"password", password}}.dump()});
    EXPECT_EQ(signIn.status, 200) << email;
    const auto token = json::parse(signIn.body)["data"]["token"].get<std::string>();
    return curlSend({.method = "POST",
                     .url = api + "/smartdns/bind",
                     .headers = {"Authorization: Bearer " + token, "Accept: application/json"}});
  };
  const auto bound = bind("demo@quelvovpn.test", "demo1234");
  EXPECT_EQ(bound.status, 200);
  EXPECT_EQ(json::parse(bound.body)["data"]["ip"], "198.51.100.23");
  // This account signs in normally but has no service. The answer is therefore 403 with a code a
  // client can act on, unlike the 401 below for a request with no token at all.
  const auto refused = bind("google@quelvovpn.test", "google1234");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(json::parse(refused.body)["data"]["code"], "smartdns_no_subscription");
  EXPECT_EQ(curlSend({.method = "POST", .url = api + "/smartdns/bind"}).status, 401);
}

}  // namespace
}  // namespace quelvo::fakes
