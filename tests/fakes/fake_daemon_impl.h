// Internals shared by the fake daemon's socket side and its built-in methods.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "fakes/fake_daemon.h"

namespace quelvo::fakes {

struct DaemonConnection {
  int serial = 0;
  GSocketConnection* conn = nullptr;
  GDataInputStream* in = nullptr;
  GOutputStream* out = nullptr;
  GCancellable* cancel = nullptr;
  bool closed = false;
  bool subscribed = false;
  bool silent = false;  // its request got no answer at all (a daemon that hangs)
  ~DaemonConnection();
};

struct TunnelState {
  std::string state = "disconnected";
  std::string protocol;
  std::string service;
  std::int64_t sinceUnix = 0;
  bool killSwitch = false;
  std::vector<std::string> dns;
  std::string lastError;
  int generation = 0;  // raised by every connect and stop; a finishing step checks it
};

struct TrialTunnel {
  bool active = false;
  bool connected = false;
  int pollsSinceStart = 0;
  std::int64_t stops = 0;
  std::string stoppedBy;
  std::int64_t stoppedAtMs = 0;
  std::optional<std::int64_t> deadlineMs;
  std::string envelope;
  int keyGeneration = 1;
  int generation = 0;  // raised by every start and stop; a deadline timer checks it
};

struct FakeDaemon::Impl {
  FakeDaemon* self = nullptr;
  Options options;
  std::string socketPath;
  std::string tempDir;
  bool started = false;
  std::thread thread;

  // Daemon thread only once started.
  GMainContext* ctx = nullptr;
  GMainLoop* loop = nullptr;
  GSocketService* service = nullptr;
  std::map<int, std::shared_ptr<DaemonConnection>> conns;

  mutable std::mutex mu;
  std::map<std::string, std::shared_ptr<const DaemonHandler>> overrides;
  std::set<std::string> removed;
  bool hung = false;
  std::vector<DaemonRequest> log;
  int accepted = 0;
  std::size_t subscribers = 0;
  std::size_t silent = 0;
  TunnelScript script;
  std::vector<DaemonProtocol> protocols;
  std::map<std::string, DaemonServiceInfo> services;
  std::function<std::vector<std::string>(const std::string& email)> accountServices;
  TunnelState tunnel;
  TrialScript trialScript;
  TrialTunnel trial;
  std::function<std::int64_t()> trialClock;  // mu held to read; none: the real wall clock
  std::int64_t trialNowMs() const;
  bool signedIn = false;
  nlohmann::json session;
  std::string sessionEmailLocked() const;
  nlohmann::json routes = nlohmann::json::array();
  nlohmann::json blockedEvents = nlohmann::json::array();

  // Socket side (fake_daemon.cpp).
  void run(std::promise<void>& ready);
  void accept(GSocketConnection* connection);
  void readNext(const std::shared_ptr<DaemonConnection>& c);
  void onLine(const std::shared_ptr<DaemonConnection>& c, std::string line);
  void execute(const std::shared_ptr<DaemonConnection>& c, const nlohmann::json& id,
               DaemonAnswer answer);
  void writeLine(DaemonConnection& c, const std::string& text);
  void close(DaemonConnection& c);
  void broadcast(const std::string& line);  // daemon thread
  void recountSubscribers();

  // Built-in methods (daemon_methods.cpp).
  DaemonAnswer builtIn(const DaemonRequest& request);
  // The trial methods (daemon_trial_methods.cpp); none for another method.
  std::optional<DaemonAnswer> trialBuiltIn(const DaemonRequest& request);
  nlohmann::json trialStateLocked() const;      // mu held
  void stopTrialLocked(const std::string& by);  // mu held
  nlohmann::json statusLocked() const;          // mu held
  // Changes the state under mu and sends the status event to subscribers.
  void transition(const std::function<void(TunnelState&)>& change);
};

nlohmann::json statusEvent(const nlohmann::json& status);
std::vector<DaemonProtocol> defaultDaemonProtocols();

}  // namespace quelvo::fakes
