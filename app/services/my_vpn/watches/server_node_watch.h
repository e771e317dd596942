#pragma once
// Follows a premium service that the backend moved to another node: polls the service's node
// revision (every 120 s while connected, at most every 600 s in the background), confirms a
// change after 20 s and lets the tunnel follow it, at most three times per node. A tunnel that is
// not live only loses its cached premium profile. The last seen node survives restarts in the
// preference "server_node_watch.v1".
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "channels/app_lifecycle.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_api/kestrix_api.h"

namespace quelvo {

inline constexpr const char* kServerNodeWatchPref = "server_node_watch.v1";
constexpr auto kServerNodeTick = std::chrono::seconds(120);
constexpr auto kServerNodeBackgroundGap = std::chrono::seconds(600);
constexpr auto kServerNodeBlock = std::chrono::seconds(1800);
constexpr auto kServerNodeConfirmDelay = std::chrono::seconds(20);
constexpr int kServerNodeMaxFollows = 3;

struct ServerNodeWatchParts {
  std::function<Task<KestrixNodeRevision>(std::string serviceId, KestrixNodeRevisionArgs args)>
      revision;
  // Makes the tunnel follow the new node (MyVPN::followNodeChange).
  std::function<Task<bool>(std::string serviceId)> follow;
  // Whether the service's tunnel is up or connecting (MyVPN::_nodeWatchLive).
  std::function<Task<bool>(std::string serviceId)> live;
  // Drops the service's cached premium profile.
  std::function<Task<void>(std::string serviceId)> idle;
  std::function<std::string()> owner;
  // The node host the service's tunnel runs on, when known.
  std::function<Task<std::optional<std::string>>(std::string serviceId)> runningHost;
  // None when unknown.
  std::function<std::optional<AppLifecycleState>()> lifecycle;
  // ReconnectHold::holdingAppTraffic.
  std::function<bool()> holdingAppTraffic;
};

class ServerNodeWatch : public std::enable_shared_from_this<ServerNodeWatch> {
 public:
  explicit ServerNodeWatch(ServerNodeWatchParts parts);

  Task<void> noteConnected(std::string serviceId);
  Task<void> observe(std::optional<std::string> serviceId);
  Task<void> check(std::string serviceId, bool force = false, bool atConnect = false);
  Task<void> tick();

  const std::optional<std::string>& currentServiceId() const { return currentServiceId_; }

 private:
  struct Baseline {
    std::string node;
    std::string service;
  };
  Task<std::optional<Baseline>> readBaseline();
  Task<void> saveBaseline(std::string serviceId, std::string node);
  Task<void> checkOnce(std::string serviceId, bool atConnect);
  bool recentlyChecked(Duration gap) const;

  ServerNodeWatchParts parts_;
  std::optional<std::string> currentServiceId_;
  ScopedTimer timer_;
  bool checking_ = false;
  std::map<std::string, MonoTime> blockedUntil_;
  std::set<std::string> hostProbed_;
  std::optional<MonoTime> lastCheckAt_;
  std::optional<std::string> pendingNode_;
  int followAttempts_ = 0;
};

}  // namespace quelvo
