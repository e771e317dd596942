// A fake of the privileged VPN daemon: JSON lines on a Unix socket, served from its own thread
// and GLib main context, with a scripted tunnel state machine behind the default methods
// ("connect", "disconnect", "status", "version", "protocols.list", "auth.login", "auth.logout",
// "routes.list", "routes.add", "routes.remove", "events", "kestrix.blocked_events",
// "kestrix.device_identity" with a real Ed25519 public key, and the trial tunnel's "trial_*"
// methods). Any method
// can be overridden or added with on(); handlers run on the daemon thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/daemon_exchange.h"
#include "fakes/wait.h"

namespace quelvo::fakes {

struct FakeDaemonOptions {
  std::string socketPath;  // empty: "control.sock" in a fresh directory under /tmp
};

class FakeDaemon {
 public:
  using Options = FakeDaemonOptions;

  FakeDaemon();
  explicit FakeDaemon(Options options);
  ~FakeDaemon();  // closes every connection, joins the thread, removes the socket
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;

  // Listens and starts serving. Throws std::runtime_error on failure.
  void start();
  // Stops serving, as a daemon that quits: every connection closes, the socket goes and the tunnel
  // ends; the handlers, scripts and records stay, and start() serves on the same socket again.
  void stop();
  static std::unique_ptr<FakeDaemon> started(Options options = {});
  const std::string& socketPath() const;

  // Handlers: replace the method's behaviour (also for methods the daemon does not know).
  FakeDaemon& on(std::string_view method, DaemonHandler handler);
  FakeDaemon& on(std::string_view method, DaemonAnswer answer);
  // One answer per call in order; the last one repeats.
  FakeDaemon& onSequence(std::string_view method, std::vector<DaemonAnswer> answers);
  // Back to the built-in behaviour (or "unknown_method" for methods without one).
  void restoreDefault(std::string_view method);
  // The method answers "unknown_method" from now on.
  void remove(std::string_view method);
  // A hung daemon takes connections and request lines and answers none of them (whatever their
  // handler), until it is no longer hung; what it already said stands.
  void setHung(bool hung);
  // The built-in behaviour, for a handler that only decorates it.
  DaemonAnswer defaultAnswer(const DaemonRequest& request);

  // Tunnel state machine.
  void setScript(TunnelScript script);
  TunnelScript script() const;
  void setProtocols(std::vector<DaemonProtocol> protocols);
  // Trial tunnel.
  void setTrialScript(TrialScript script);
  TrialScript trialScript() const;
  // The trial tunnel's state as "trial_state" answers it (without counting a poll).
  nlohmann::json trialState() const;
  // The daemon stops the trial tunnel by itself ("stopped_by" the given stopper).
  void stopTrialBy(const std::string& by);
  // The wall clock (ms) the trial's stop times and deadlines are read on: the real one unless a
  // test whose time is fake gives its own, so a stop's age is measured on one clock.
  void setTrialClock(std::function<std::int64_t()> nowMs);
  void setServiceInfo(const std::string& serviceId, DaemonServiceInfo info);
  // The services of the signed-in account (by its e-mail), so that a connect that names none
  // takes the only one, as the real daemon does; without it such a connect is refused.
  void setAccountServices(std::function<std::vector<std::string>(const std::string& email)> of);
  // Forces a state ("connected", "connecting", "reconnecting", "disconnecting", "disconnected",
  // "failed") with its protocol and service; subscribers get a status event.
  void setTunnel(std::string_view state, std::string_view protocol = {},
                 std::string_view service = {});
  std::string state() const;
  // The status record as "status" reports it.
  nlohmann::json status() const;
  bool signedIn() const;
  // The parameters of the last accepted "auth.login" (null after "auth.logout").
  nlohmann::json session() const;
  nlohmann::json routes() const;
  // The blocked-site history "kestrix.blocked_events" answers ({"clear": true} empties it).
  void addBlockedEvent(nlohmann::json event);
  nlohmann::json blockedEvents() const;

  // Events: a line to every subscribed connection.
  void emit(const nlohmann::json& eventLine);
  std::size_t subscriberCount() const;
  // Open connections whose request got no answer at all (DaemonAnswer::silence()).
  std::size_t silentCount() const;
  bool waitForSubscribers(std::size_t n, std::chrono::milliseconds timeout = kDefaultWait,
                          const std::function<void()>& pump = {}) const;

  // Every request line, in order of arrival.
  std::vector<DaemonRequest> requests() const;
  std::vector<DaemonRequest> requests(std::string_view method) const;
  std::vector<std::string> methods() const;
  std::size_t requestCount() const;
  void clearRequests();
  bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout = kDefaultWait,
                       const std::function<void()>& pump = {}) const;
  bool waitForRequests(std::string_view method, std::size_t n,
                       std::chrono::milliseconds timeout = kDefaultWait,
                       const std::function<void()>& pump = {}) const;
  std::size_t connectionCount() const;  // accepted so far

  // Runs fn on the daemon thread after the delay (for scripted changes during a test).
  void runLater(std::chrono::milliseconds delay, std::function<void()> fn);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quelvo::fakes
