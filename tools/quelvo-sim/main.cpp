// quelvo-sim: a fake backend and a fake daemon with seed data, for running the desktop client
// and the command-line client on one machine. Runs until SIGINT or SIGTERM.
#include <fmt/format.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fakes/fake_backend.h"
#include "fakes/fake_daemon.h"
#include "seed.h"
#include "sim_env.h"
#include "sim_external.h"
#include "sim_routes.h"

namespace {

constexpr int kDefaultBases = 2;

struct Args {
  std::string envFile;
  std::string socket;
  int bases = kDefaultBases;
};

void usage(FILE* to) {
  std::fputs(
      "Usage: quelvo-sim [--env-file FILE] [--socket PATH] [--bases N]\n"
      "Runs a fake QuelvoVPN backend on loopback and a fake daemon on a Unix socket.\n"
      "  --env-file FILE  write the client environment to FILE once ready\n"
      "  --socket PATH    the daemon socket (default: in $XDG_RUNTIME_DIR, else /tmp)\n"
      "  --bases N        how many API bases to serve (default 2)\n"
      "SIGUSR1 stops the daemon alone, SIGUSR2 starts it again on the same socket.\n"
      "SIGHUP ends every session, as a sign-out everywhere would.\n"
      "POST /sim/fault?path=P&answer=A on the site base makes the API calls below P answer A\n"
      "(truncated, html, empty, 500, stall, drop; none ends it); ?daemon=hung|well hangs the\n"
      "daemon (it takes requests and answers none) or ends that.\n",
      to);
}

bool parse(int argc, char** argv, Args& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string n;
    if (a == "--env-file") {
      if (!value(args.envFile)) return false;
    } else if (a == "--socket") {
      if (!value(args.socket)) return false;
    } else if (a == "--bases") {
      if (!value(n)) return false;
      char* end = nullptr;
      const long v = std::strtol(n.c_str(), &end, 10);
      if (*end || v < 1 || v > 8) return false;
      args.bases = static_cast<int>(v);
    } else {
      return false;
    }
  }
  return true;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quelvo;
  Args args;
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return 0;
  }
  if (!parse(argc, argv, args)) {
    usage(stderr);
    return 2;
  }

  std::string socketDir;
  if (args.socket.empty()) args.socket = sim::runtimeSocketPath(&socketDir);

  try {
    sim::SimWorld world;
    sim::seedWorld(world);
    // The latency probes of the catalogue's packages and the pay pages answer on an HTTPS base
    // of their own.
    fakes::FakeBackend probes({.tls = true});
    probes.setFallback(
        [](const fakes::FakeRequest&) { return fakes::FakeResponse::text(200, "ok"); });
    probes.start();
    sim::addProbeUrls(world, probes.origin());
    fakes::FakeBackend backend({.bases = args.bases});
    // A call the simulator does not answer is named in its log.
    backend.setFallback(sim::unanswered);
    fakes::FakeDaemon daemon({.socketPath = args.socket});
    sim::SimContext context{backend, daemon, world, probes};
    sim::installSimRoutes(context);
    sim::seedDaemon(daemon, world);
    backend.start();
    daemon.start();

    std::vector<std::string> sites;
    for (int i = 0; i < backend.baseCount(); ++i) sites.push_back(backend.origin(i));
    const sim::EnvLines env = {
        {"QUELVOVPN_SOCKET", daemon.socketPath()},
        {"QUELVO_API_BASES", joined(backend.apiBases())},
        {"QUELVO_SITE_BASES", joined(sites)},
        {"QUELVOVPN_API_BASES", joined(sites)},  // the command-line client adds "/api" itself
        {"QUELVO_GOOGLE_ACCOUNTS_BASE", sites.front()},  // the simulator's own consent page
        // The connection checks' public trace pair answers here.
        {"QUELVO_CHECK_TRACE_URLS",
         sites.front() + "/cdn-cgi/trace," + sites.back() + "/cdn-cgi/trace"},
        // The connection check's public DNS test looks up a name that resolves here.
        {"QUELVO_CHECK_DNS_HOSTS", "localhost"},
        // The simulator's own premium signing key in place of the release one.
        {"QUELVO_KESTRIX_SIGNING_KEYS",
         R"({"quelvo-sim-kestrix1":"Kq8bR0WXrcLtSLX0AEMWYhslkaWH1TGFK8E8V9tS6D8="})"},
        {"QUELVO_KESTRIX_DOMAIN", "QUELVO-SIM-KESTRIX-LINE"},
        // Development only: the app trusts the probe and pay base's certificate.
        {"QUELVO_EXTRA_ROOTS_FILE", probes.certificateFile()},
        // The trial's offered servers greet on loopback, and its checks reach the probe base.
        {"QUELVO_NOPAY_ALLOW_LOCAL_TARGETS", "1"},
        {"QUELVO_NOPAY_CHECKS_ORIGIN", probes.origin()},
    };
    fmt::print(
        "QuelvoVPN simulator is running.\n"
        "  Sign in as {} with the password {}.\n"
        "  A connect link for an external server: {}\n"
        "  An invitation to the demo's VPN (accept it as {}): {}\n"
        "Point the clients at it:\n{}"
        "Stop it with Ctrl+C.\n",
        sim::kDemoEmail, sim::kDemoPassword, sim::exampleConnectLink(), sim::kSecondEmail,
        sim::exampleShareLink(), sim::formatEnv(env, true));
    std::fflush(stdout);
    if (!args.envFile.empty()) {
      std::string error;
      if (!sim::writeEnvFile(args.envFile, env, &error)) {
        fmt::print(stderr, "quelvo-sim: cannot write {}: {}\n", args.envFile, error);
        return 1;
      }
    }

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto quit = [](gpointer data) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(data));
      return G_SOURCE_REMOVE;
    };
    g_unix_signal_add(SIGINT, quit, loop);
    g_unix_signal_add(SIGTERM, quit, loop);
    // Attached before the daemon's own: sent together with SIGUSR2, the sessions end first.
    g_unix_signal_add(
        SIGHUP,
        [](gpointer w) -> gboolean {
          static_cast<sim::SimWorld*>(w)->closeAllSessions();
          return G_SOURCE_CONTINUE;
        },
        &world);
    // The daemon alone stops (SIGUSR1) and starts again on the same socket (SIGUSR2), as the
    // system service would, while the backend keeps serving.
    g_unix_signal_add(
        SIGUSR1,
        [](gpointer d) -> gboolean {
          static_cast<fakes::FakeDaemon*>(d)->stop();
          return G_SOURCE_CONTINUE;
        },
        &daemon);
    g_unix_signal_add(
        SIGUSR2,
        [](gpointer d) -> gboolean {
          try {
            static_cast<fakes::FakeDaemon*>(d)->start();
          } catch (const std::exception& e) {
            fmt::print(stderr, "quelvo-sim: {}\n", e.what());
          }
          return G_SOURCE_CONTINUE;
        },
        &daemon);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
  } catch (const std::exception& e) {
    fmt::print(stderr, "quelvo-sim: {}\n", e.what());
    if (!socketDir.empty()) rmdir(socketDir.c_str());
    return 1;
  }
  if (!socketDir.empty()) rmdir(socketDir.c_str());
  return 0;
}
