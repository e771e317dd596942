#pragma once
// The per-run context of every command: the settings in force, the session store, the output
// streams and mode, and the builders of the daemon connection and the backend clients.
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/api/client.h"
#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/base/errors.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/cliconfig/config.h"
#include "internal/ipc/client.h"
#include "internal/ipc/records.h"
#include "internal/tokens/store.h"

namespace quelvovpn::cliapp {

using namespace std::chrono_literals;

// Both probes of the daemon (dialling and answering together).
inline constexpr auto kProbeTimeout = 3s;

inline constexpr const char* kPlatform = "linux";
inline constexpr const char* kVersion = "1.2.92";
inline constexpr const char* kInstall = "linux";

// "not signed in: run `quelvovpn login`": nobody is signed in on this machine.
extern const base::Error ErrNotSignedIn;

// What the daemon says of one protocol.
struct Availability {
  bool available = false;
  std::string reason;
};

struct SettingsSnapshotResult {
  std::string ConfigPath;
  std::string APIBase;
  std::string TokenStore;
  std::string Socket;
  bool DaemonRunning = false;
  std::string SignedInAs;
  std::string Service;
  std::string Protocol;
  std::vector<std::string> DNS;
  std::vector<std::string> Routes;
  std::vector<std::string> Excludes;
  bool IPv6 = false;
  std::int64_t MTU = 0;
  bool KillSwitch = false;
};

// Writes a command's result as text; answers the stream's error.
using Renderer = std::function<base::Error(std::ostream& out)>;

class App {
 public:
  // Settings from the given path (or the default choice), with the environment overlaid.
  static base::Result<std::unique_ptr<App>> New(const std::string& configPath);

  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  cliconfig::Config Config;
  std::string ConfigPath;
  std::unique_ptr<tokens::Store> Store;  // null only in tests that need no session
  std::ostream* Out = &std::cout;
  std::ostream* Err = &std::cerr;
  bool JSON = false;
  bool Quiet = false;
  std::string SocketPath;
  // Time for the texts of past times and durations.
  base::Clock* clock = &base::realClock();

  std::ostream& out() const { return *Out; }
  std::ostream& err() const { return *Err; }

  // Platform, version, install and this machine's host name.
  api::Identity Identity() const;
  // "api_base", else the built-in primary base, without trailing "/".
  std::string apiBase() const;
  // A backend client carrying the stored session; refreshed tokens are saved back.
  // ErrNotSignedIn when nobody is signed in.
  base::Result<std::unique_ptr<api::Client>> Client();
  // A backend client without a session (for signing in).
  std::unique_ptr<api::Client> AnonymousClient() const;
  // "api-endpoint.json" in the user directory (made 0700), or empty when there is none.
  std::string endpointMemoryPath() const;
  // Stores the client's current tokens as the signed-in session.
  base::Error SaveSession(const api::Client& client, const std::string& loginMethod);

  // The daemon connection: "--socket", else the settings "socket" (then the environment and
  // the default path, as ipc::Dial chooses). The caller closes it.
  base::Result<std::unique_ptr<ipc::Client>> Daemon(const base::Context& ctx) const;
  // One line on how to start the daemon.
  std::string DaemonHint() const;
  // The socket path as the settings listing shows it.
  std::string socketShown() const;

  // With JSON output the value as one indented document; else the renderer, when given.
  base::Error Print(const base::Json& value, const Renderer& render = nullptr) const;

  // An informational line on standard error, unless quiet or JSON output is on.
  template <class... A>
  void Info(std::string_view format, const A&... args) const {
    if (Quiet || JSON) return;
    err() << base::sprintf(format, args...) << "\n";
    err().flush();
  }

  // Within 3 s: the daemon's status, or nothing on any failure.
  std::optional<ipc::StatusResult> CurrentStatus(const base::Context& ctx) const;
  // Within 3 s: each protocol's availability by name, or nothing on any failure.
  std::optional<std::map<std::string, Availability>> ProtocolAvailability(
      const base::Context& ctx) const;
  // The settings in force, where things live and who is signed in; status from CurrentStatus.
  SettingsSnapshotResult SettingsSnapshot(const base::Context& ctx,
                                          const std::optional<ipc::StatusResult>& status) const;
};

// "just now", "5 min ago", "3 h ago", "12 d ago", or the date from 30 days on; a text that is not
// an RFC 3339 time stamp comes back as it is.
std::string Ago(std::string_view stamp, base::WallTime now);
std::string Ago(std::string_view stamp);
// "1023 B", "1.5 KiB", "1.0 MiB", ...
std::string Bytes(std::int64_t n);
// A span as "1h2m3s", "5m0s", "45s"; a negative span is "0s".
std::string Elapsed(std::chrono::seconds d);

}  // namespace quelvovpn::cliapp
